// The loader's worker count follows the cores the thread may run on, not the machine's.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <thread>
#include <vector>

#include "src/results/cores.hpp"

namespace veltrano::results {
namespace {

// The first `count` cores of the calling thread's mask.
std::vector<int> allowed_cores(std::size_t count) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (::sched_getaffinity(0, sizeof mask, &mask) != 0) return {};
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE && cores.size() < count; ++c) {
        if (CPU_ISSET(c, &mask)) cores.push_back(c);
    }
    return cores;
}

// usable_cores() on a thread pinned to `cores`.
std::size_t usable_on(const std::vector<int>& cores) {
    std::size_t answer = 0;
    std::thread pinned([&] {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        for (int c : cores) CPU_SET(c, &mask);
        if (::pthread_setaffinity_np(::pthread_self(), sizeof mask, &mask) != 0) return;
        answer = usable_cores();
    });
    pinned.join();
    return answer;
}

TEST(UsableCores, CountsTheAffinityMask) {
    const std::vector<int> all = allowed_cores(CPU_SETSIZE);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(usable_cores(), all.size());
    for (std::size_t count : {1, 2, 3}) {
        // A mask of every core would not tell the mask from the machine.
        if (count > all.size() || count == std::thread::hardware_concurrency()) continue;
        SCOPED_TRACE(count);
        EXPECT_EQ(usable_on(allowed_cores(count)), count);
    }
}

}  // namespace
}  // namespace veltrano::results
