#pragma once
// The wall clock the log reads, replaceable so tests can pin the time.

#include <chrono>
#include <functional>

namespace veltrano::host {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;
using Clock = std::function<UtcTime()>;

// The system's UTC wall clock at nanosecond resolution.
UtcTime system_utc_now();

}  // namespace veltrano::host
