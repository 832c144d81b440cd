// A child's output and end: its two reader threads, which read its stdout and stderr into lines,
// and its waiter thread, which follows the child's end, lets the readers drain what it wrote
// before it ended, reaps it and reports its end ("Terminated") last.

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/child_start.hpp"
#include "platform/services/tracked_child.hpp"
#include "platform/services/utf8_repair.hpp"

namespace veltrano::platform::services {

namespace {

std::string event_message(std::string_view event, std::string_view payload_json) {
    std::string m = "{\"event\":\"";
    m += event;
    m += "\",\"payload\":";
    m += payload_json;
    m += "}";
    return m;
}

// How long the readers may go without reading once the child has ended, before they are stopped
// (a process the child started may hold its pipes open), and how long they read on at most after
// it ended, beyond what its pipes held then (such a process may write on and on).
constexpr std::chrono::milliseconds kDrainIdle{2000};
constexpr std::chrono::milliseconds kDrainLimit{5000};

// The bytes a pipe holds that no one has read yet.
std::uint64_t unread_bytes(int fd) {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void ShellService::watch(std::shared_ptr<Child> child) {
    auto deliver = [child](std::vector<std::string> messages) {
        ++child->pushing;
        for (auto& m : messages)
            if (child->outbox.push(std::move(m)) == Outbox::Pushed::Wake) child->app->post([child] { pump(child); });
        child->last_read_ms = now_ms();
        --child->pushing;
    };

    auto reader = [child, deliver](int fd, const char* event, std::atomic<std::uint64_t>& bytes_read) {
        constexpr std::size_t kMaxLine = 64 * 1024;
        std::string pending;
        std::vector<char> buf(65536);
        auto take_lines = [&](bool at_end, std::vector<std::string>& out) {
            std::size_t start = 0;
            for (;;) {
                const std::size_t nl = pending.find('\n', start);
                if (nl == std::string::npos) break;
                std::size_t end = nl;
                if (end > start && pending[end - 1] == '\r') --end;
                out.push_back(event_message(event, json_string(std::string_view(pending).substr(start, end - start))));
                start = nl + 1;
            }
            pending.erase(0, start);
            if ((at_end && !pending.empty()) || pending.size() >= kMaxLine) {
                out.push_back(event_message(event, json_string(pending)));
                pending.clear();
            }
        };
        bool stop = false;
        while (!stop) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {child->stop_fd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents & POLLIN) stop = true;  // after this round's data
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(fd, buf.data(), buf.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    deliver({event_message("Error", json_string(std::string("failed to read ") + event + ": " +
                                                                std::strerror(errno)))});
                    break;
                }
                if (n == 0) break;
                bytes_read += static_cast<std::uint64_t>(n);
                child->last_read_ms = now_ms();
                pending.append(buf.data(), static_cast<std::size_t>(n));
                std::vector<std::string> lines;
                take_lines(false, lines);
                if (!lines.empty()) deliver(std::move(lines));
            }
        }
        std::vector<std::string> rest;
        take_lines(true, rest);
        if (!rest.empty()) deliver(std::move(rest));
        bytes_read = std::numeric_limits<std::uint64_t>::max();
        std::lock_guard lock(child->mutex);
        ++child->readers_done;
        child->readers_done_cv.notify_all();
    };

    std::thread out_reader(reader, child->out_fd, "Stdout", std::ref(child->out_read));
    std::thread err_reader(reader, child->err_fd, "Stderr", std::ref(child->err_read));

    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
        std::lock_guard lock(mutex_);
        child->exited = true;
    }
    // The pipes close when the child ends, unless a process it started keeps them open. What the
    // child wrote before it ended reaches the page however slowly the page takes it: the readers
    // go on at least until they have read what the pipes held then (counted before the pipes are
    // asked, so never more than there is). Beyond that they drain the pipes while data comes, and
    // are stopped once they have read nothing for a moment, or once kDrainLimit has passed since
    // the end; at once when the program ends (the outbox closed).
    {
        const std::uint64_t out_before = child->out_read, err_before = child->err_read;
        const std::uint64_t out_owed = out_before + unread_bytes(child->out_fd);
        const std::uint64_t err_owed = err_before + unread_bytes(child->err_fd);
        const std::int64_t ended_ms = now_ms();
        child->last_read_ms = std::max<std::int64_t>(child->last_read_ms, ended_ms);
        std::unique_lock lock(child->mutex);
        while (!child->readers_done_cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return child->readers_done == 2; })) {
            if (!child->outbox.closed()) {
                if (child->out_read < out_owed || child->err_read < err_owed) continue;
                const bool idle = child->pushing == 0 && now_ms() - child->last_read_ms >= kDrainIdle.count();
                if (!idle && now_ms() - ended_ms < kDrainLimit.count()) continue;
            }
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t w = ::write(child->stop_fd, &one, sizeof one);
            break;
        }
    }
    out_reader.join();
    err_reader.join();

    int status = 0;
    pid_t reaped;
    do reaped = ::waitpid(child->pid, &status, 0);
    while (reaped < 0 && errno == EINTR);
    close_fd(child->out_fd);
    close_fd(child->err_fd);
    close_fd(child->stop_fd);

    // An end we could not learn (someone else reaped the child) is never reported as success.
    std::string code = "null", signal = "null";
    std::vector<std::string> last;
    if (reaped != child->pid) {
        last.push_back(event_message("Error", json_string("the exit status of the process is unknown")));
    } else if (WIFEXITED(status)) {
        code = std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        signal = std::to_string(WTERMSIG(status));
    }
    last.push_back(event_message("Terminated", "{\"code\":" + code + ",\"signal\":" + signal + "}"));
    deliver(std::move(last));
    child->finished = true;
}

}  // namespace veltrano::platform::services
