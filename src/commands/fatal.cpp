/*
 * Writes one line to stderr and aborts, flushing first because abort need not do so.
 */
#include "src/commands/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace veltrano::host {

void broken_invariant(std::string_view what) {
    std::fprintf(stderr, "veltrano: broken invariant: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace veltrano::host
