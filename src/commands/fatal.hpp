#pragma once
// A broken internal invariant ends the process; it is never reported to a page.

#include <string_view>

namespace veltrano::host {

[[noreturn]] void broken_invariant(std::string_view what);

}  // namespace veltrano::host
