#include "src/results/cores.hpp"

#include <sched.h>

#include <cerrno>
#include <thread>

namespace veltrano::results {

std::size_t usable_cores() {
    // The kernel refuses a set smaller than its own mask size, which may exceed CPU_SETSIZE.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) break;
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        const bool read = ::sched_getaffinity(0, bytes, set) == 0;
        const int error = errno;
        const int count = read ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (read && count > 0) return static_cast<std::size_t>(count);
        if (read || error != EINVAL) break;
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1;
}

}  // namespace veltrano::results
