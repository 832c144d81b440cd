#pragma once
// The bounded hand-over of one child's messages from its reader threads to the main loop. A
// reader waits while the box is full, so a flooding child is slowed by its own pipe; the main loop
// takes batches, and takes the next only once the page has taken the last one.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace veltrano::platform::services {

class Outbox {
public:
    explicit Outbox(std::size_t capacity_bytes) : capacity_(capacity_bytes) {}

    enum class Pushed {
        Queued,  // a batch is on its way already: it takes this one later
        Wake,    // the box was idle: the caller starts a batch on the main loop
        Closed,  // nothing more is delivered; the message is dropped
    };

    // Waits while the box holds its capacity or more (one message always fits into an empty box).
    Pushed push(std::string message) {
        std::unique_lock lock(mutex_);
        space_.wait(lock, [&] { return closed_ || bytes_ < capacity_; });
        if (closed_) return Pushed::Closed;
        bytes_ += message.size();
        items_.push_back(std::move(message));
        if (busy_) return Pushed::Queued;
        busy_ = true;
        return Pushed::Wake;
    }

    // The oldest messages, in order, up to about `max_bytes` (at least one); the box stays busy
    // until settled(). Empty, and idle again, when nothing waits.
    std::vector<std::string> take(std::size_t max_bytes) {
        std::vector<std::string> out;
        {
            std::lock_guard lock(mutex_);
            std::size_t taken = 0;
            while (!items_.empty() && (out.empty() || taken + items_.front().size() <= max_bytes)) {
                taken += items_.front().size();
                bytes_ -= items_.front().size();
                out.push_back(std::move(items_.front()));
                items_.pop_front();
            }
            if (out.empty()) busy_ = false;
        }
        space_.notify_all();
        return out;
    }

    // The last batch has been taken by the page: whether more waits (the caller takes it next);
    // otherwise the box is idle, and the next push wakes the caller again.
    bool settled() {
        std::lock_guard lock(mutex_);
        if (!items_.empty() && !closed_) return true;
        busy_ = false;
        return false;
    }

    // Drops what waits and every later message; a waiting reader goes on at once.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            items_.clear();
            bytes_ = 0;
        }
        space_.notify_all();
    }

    bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    std::size_t bytes() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable space_;
    std::deque<std::string> items_;
    std::size_t bytes_ = 0;
    bool busy_ = false;
    bool closed_ = false;
};

}  // namespace veltrano::platform::services
