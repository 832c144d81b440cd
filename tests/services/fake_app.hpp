#pragma once
// A stand-in for the running shell: posted tasks queue up until the test pumps them, as the
// main loop would run them; channel messages are recorded.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell_api.hpp"

namespace veltrano::testing {

class FakeApp : public platform::AppHandle {
public:
    struct Message {
        std::string window;
        std::uint64_t channel;
        std::string json;
    };

    bool emit(std::string_view, std::string_view) override { return true; }
    bool emit_to(std::string_view, std::string_view, std::string_view) override { return true; }
    bool send_channel(std::string_view window, std::uint64_t channel, std::string_view json) override {
        messages.push_back({std::string(window), channel, std::string(json)});
        return true;
    }
    // With `hold_taken`, the page takes nothing until release_taken(): a sender that waits for it stalls.
    bool send_channel_then(std::string_view window, std::uint64_t channel, std::string_view json,
                           std::function<void()> taken) override {
        send_channel(window, channel, json);
        if (hold_taken) held.push_back(std::move(taken));
        else post(std::move(taken));
        return true;
    }
    void release_taken() {
        hold_taken = false;
        for (auto& t : held) post(std::move(t));
        held.clear();
    }
    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        cv_.notify_all();
    }

    // Runs posted tasks, in order, until `done` holds or the time runs out.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                if (!cv_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) return done();
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        return true;
    }

    std::vector<Message> messages;
    bool hold_taken = false;
    std::vector<std::function<void()>> held;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
};

// Calls a service synchronously and gives its one answer.
inline platform::Reply call(platform::Service& s, platform::AppHandle& app, std::string window, std::string command,
                            std::string args_json) {
    std::optional<platform::Reply> reply;
    int answers = 0;
    s.call(app, platform::ServiceCall{std::move(window), std::string(s.group()), std::move(command), std::move(args_json)},
           [&](platform::Reply r) {
               ++answers;
               reply = std::move(r);
           });
    if (answers != 1) return platform::Reply::error("answered " + std::to_string(answers) + " times");
    return *reply;
}

}  // namespace veltrano::testing
