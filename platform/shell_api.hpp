#pragma once
// The neutral face of our web-view shell: what host commands, services and the start-up see.
// No GTK or WebKit type appears here; the back end in platform/gtk/ implements it.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace veltrano::platform {

// The one answer of a command: JSON text on success, or a human-readable error text, which the
// page receives as the rejection of its call.
struct Reply {
    bool ok = true;
    std::string body;  // JSON text when ok, the error text otherwise

    static Reply json(std::string text) { return Reply{true, std::move(text)}; }
    static Reply null() { return Reply{true, "null"}; }
    static Reply error(std::string text) { return Reply{false, std::move(text)}; }
};

// State records keyed by their type; the first registration of a type wins.
class StateRegistry {
public:
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        return states_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        const auto it = states_.find(std::type_index(typeid(T)));
        if (it == states_.end()) return nullptr;
        return std::any_cast<std::shared_ptr<T>>(it->second);
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::any> states_;
};

// The handle on the running shell that host commands and services receive.
class AppHandle {
public:
    virtual ~AppHandle() = default;

    // Sends an event to every web view that listens for it; the payload is JSON text.
    // Returns false when it could not be handed to some view (never fatal).
    virtual bool emit(std::string_view event, std::string_view payload_json) = 0;
    // The same, to the web views of the window with this label only.
    virtual bool emit_to(std::string_view window_label, std::string_view event, std::string_view payload_json) = 0;
    // Delivers one message (JSON text) to a channel that a page of that window registered.
    virtual bool send_channel(std::string_view window_label, std::uint64_t channel_id, std::string_view message_json) = 0;
    // The same; `taken` runs once on the main thread when the page has taken the message, or when it
    // never will (no such window, the page has gone), so a sender can wait before it sends more.
    virtual bool send_channel_then(std::string_view window_label, std::uint64_t channel_id,
                                   std::string_view message_json, std::function<void()> taken) {
        const bool sent = send_channel(window_label, channel_id, message_json);
        if (taken) post(std::move(taken));
        return sent;
    }
    // Runs `task` on the main thread's event loop (safe to call from any thread).
    virtual void post(std::function<void()> task) = 0;

    StateRegistry& states() { return states_; }

    template <class T>
    bool manage(std::shared_ptr<T> value) { return states_.manage<T>(std::move(value)); }
    template <class T>
    std::shared_ptr<T> state() const { return states_.get<T>(); }

private:
    StateRegistry states_;
};

// A page's call of a host command (a name without "plugin:").
struct HostCall {
    std::string_view window_label;
    std::string_view command;
    std::string_view args_json;  // the arguments object exactly as the page sent it
    bool byte_body = false;      // the page sent raw bytes instead of arguments (args_json unused)
};

// Answers a host command synchronously on the main thread; nullopt when the name is not one
// of the host's commands (the shell then rejects with "Command <name> not found").
using HostCommandHandler = std::function<std::optional<Reply>(AppHandle&, const HostCall&)>;

// Runs once when the event loop is ready, after the configured windows exist.
using SetupHook = std::function<void(AppHandle&)>;

// A page's call of a platform command "plugin:<group>|<command>", already admitted by the
// permission table.
struct ServiceCall {
    std::string window_label;
    std::string group;    // e.g. "fs"
    std::string command;  // e.g. "read_text_file"
    std::string args_json;
};

// Called exactly once per call, on the main thread (use AppHandle::post from workers).
using Respond = std::function<void(Reply)>;

// A group of platform commands ("fs", "path", "shell", ...).
class Service {
public:
    virtual ~Service() = default;
    virtual std::string_view group() const = 0;
    // Whether this group answers `command` at all ("Command ... not found" otherwise).
    virtual bool has(std::string_view command) const = 0;
    virtual void call(AppHandle& app, const ServiceCall& call, Respond respond) = 0;
    // A script injected into every page before the bridge is used (may be empty).
    virtual std::string page_script() const { return {}; }
    // The page of that window has gone without closing (its web process ended): what it started
    // is ended and what it held is let go, as if the program had ended for that page.
    virtual void page_lost(std::string_view /*window_label*/) {}
    // The program is ending (its loop has ended): what the pages started ends, and nothing more
    // is sent to them.
    virtual void shutdown() {}
};

}  // namespace veltrano::platform
