#pragma once
// Who listens for which event: per window, each listener a channel of that window's page.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell_api.hpp"

namespace veltrano::platform {

class EventRegistry {
public:
    struct Target {
        std::string window_label;
        std::uint64_t channel_id;
        std::uint64_t event_id;
    };

    // Returns the new listener's event id (never 0).
    std::uint64_t listen(std::string_view window_label, std::string_view event, std::uint64_t channel_id);
    // Whether a listener with this id was registered by that window for that event.
    bool unlisten(std::string_view window_label, std::string_view event, std::uint64_t event_id);
    void forget_window(std::string_view window_label);
    // The listeners of `event`, of every window or of `window_label` only.
    std::vector<Target> targets(std::string_view event, const std::string* window_label = nullptr) const;
    std::size_t size() const;

private:
    struct Listener {
        std::string window_label;
        std::string event;
        std::uint64_t channel_id;
        std::uint64_t event_id;
    };
    mutable std::mutex mutex_;
    std::vector<Listener> listeners_;
    std::uint64_t next_id_ = 1;
};

// The message a listener's channel receives: {"event":…,"id":…,"payload":…}.
std::string event_message(std::string_view event, std::uint64_t event_id, std::string_view payload_json);

// The "event" group: listen, unlisten, emit, emit_to.
class EventService final : public Service {
public:
    explicit EventService(EventRegistry& registry) : registry_(registry) {}
    std::string_view group() const override { return "event"; }
    bool has(std::string_view command) const override;
    void call(AppHandle& app, const ServiceCall& call, Respond respond) override;

private:
    EventRegistry& registry_;
};

}  // namespace veltrano::platform
