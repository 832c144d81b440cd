#pragma once
// How many cores the loader's workers may run on.

#include <cstddef>

namespace veltrano::results {

// The cores in the calling thread's affinity mask (what taskset or a container's CPU set allows),
// which threads it starts inherit; where the mask cannot be read, the machine's core count, and
// at least 1.
std::size_t usable_cores();

}  // namespace veltrano::results
