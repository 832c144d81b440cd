#include "src/commands/clock.hpp"

namespace veltrano::host {

UtcTime system_utc_now() {
    // The realtime clock, which the standard library reads at nanosecond resolution here.
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

}  // namespace veltrano::host
