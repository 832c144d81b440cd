#pragma once
// One child of the process-control service, as its reader and waiter threads, the main loop's
// pump and the service share it.
//
// Every child has three threads: two readers (stdout, stderr), which always drain their pipe,
// and a waiter, which posts "Terminated" only after both readers are done, so it comes last.
// Their messages reach the page through the child's bounded outbox, in batches, one batch at a
// time: a reader waits while the outbox is full, so a child that floods its output waits on its
// own pipe, and the host holds no more than the outbox and one batch of it.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/services/outbox.hpp"
#include "platform/services/shell_service.hpp"

namespace veltrano::platform::services {

inline constexpr std::size_t kOutboxBytes = 1 << 20;

struct ShellService::Child {
    int pid = -1;
    int out_fd = -1, err_fd = -1, stop_fd = -1;
    AppHandle* app = nullptr;
    std::string window;
    std::uint64_t channel = 0;
    bool exited = false;  // guarded by the service's mutex; the pid stays ours until reaped
    std::atomic<bool> finished{false};
    std::thread waiter;

    std::mutex mutex;
    std::condition_variable readers_done_cv;
    int readers_done = 0;
    std::atomic<std::int64_t> last_read_ms{0};
    std::atomic<int> pushing{0};  // readers waiting for room in the outbox
    // The bytes each reader has read; the most there can be once it has ended (nothing is owed).
    std::atomic<std::uint64_t> out_read{0}, err_read{0};

    Outbox outbox{kOutboxBytes};
};

}  // namespace veltrano::platform::services
