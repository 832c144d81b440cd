/*
 * Keeps a mutex-guarded list of who listens for which event, and answers the page commands that
 * change that list or send events. A command's JSON arguments are parsed and its event name
 * checked before any branch runs; listening and unlistening then change the registry, while the
 * two emitting commands pass the payload as JSON text to the AppHandle. Sending looks up the
 * matching listeners and wraps the payload in a message carrying each listener's own id.
 */
#include "platform/event_service.hpp"

#include <algorithm>
#include <variant>
#include <nlohmann/json.hpp>

namespace veltrano::platform {
namespace {

using nlohmann::json;

// The empty check is needed because all_of is true for an empty range. "ui/tab:open-2" passes,
// while "ui.tab" fails at the dot.
bool valid_event_name(const std::string& name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

// The event name argument, or the refusal text.
std::variant<std::string, Reply> event_name(const json& args) {
    const auto it = args.find("event");
    if (it == args.end() || !it->is_string()) return Reply::error("invalid args `event`: expected a string");
    std::string name = it->get<std::string>();
    if (!valid_event_name(name))
        return Reply::error("invalid args `event`: event names may hold only letters, digits, '-', '/', ':' and '_'");
    return name;
}

// The parser stores an integer as unsigned only if it has no minus sign and fits 64 bits, so -1,
// 7.0 and "7" all come back absent.
std::optional<std::uint64_t> unsigned_arg(const json& args, const char* name) {
    const auto it = args.find(name);
    if (it == args.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

// A missing payload and an explicit null both give the text "null", so listeners cannot tell them
// apart.
std::string payload_of(const json& args) {
    const auto it = args.find("payload");
    return it == args.end() ? std::string("null") : it->dump();
}

}  // namespace

// Ids come from one counter shared by all windows and are not reused after removal. Listening
// twice with the same channel makes two entries, each with its own id.
std::uint64_t EventRegistry::listen(std::string_view window_label, std::string_view event, std::uint64_t channel_id) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = next_id_++;
    listeners_.push_back({std::string(window_label), std::string(event), channel_id, id});
    return id;
}

// The id alone would find the entry; matching the window as well keeps one window from removing
// another's listener.
bool EventRegistry::unlisten(std::string_view window_label, std::string_view event, std::uint64_t event_id) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
        return l.event_id == event_id && l.window_label == window_label && l.event == event;
    });
    if (it == listeners_.end()) return false;
    listeners_.erase(it);
    return true;
}

void EventRegistry::forget_window(std::string_view window_label) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.window_label == window_label; });
}

// Returns copies in order of registration, so the caller can work through them after the lock is
// released, even if listeners come or go meanwhile.
std::vector<EventRegistry::Target> EventRegistry::targets(std::string_view event, const std::string* window_label) const {
    std::lock_guard lock(mutex_);
    std::vector<Target> out;
    for (const Listener& l : listeners_)
        if (l.event == event && (!window_label || l.window_label == *window_label))
            out.push_back({l.window_label, l.channel_id, l.event_id});
    return out;
}

std::size_t EventRegistry::size() const {
    std::lock_guard lock(mutex_);
    return listeners_.size();
}

// The name is escaped through the JSON library, but the payload is inserted as it stands and must
// already be valid JSON. For "a:b", 7 and an empty payload the result is
// {"event":"a:b","id":7,"payload":null}.
std::string event_message(std::string_view event, std::uint64_t event_id, std::string_view payload_json) {
    std::string out = "{\"event\":";
    out += json(std::string(event)).dump();
    out += ",\"id\":";
    out += std::to_string(event_id);
    out += ",\"payload\":";
    out += payload_json.empty() ? std::string_view("null") : payload_json;
    out += '}';
    return out;
}

bool EventService::has(std::string_view command) const {
    return command == "listen" || command == "unlisten" || command == "emit" || command == "emit_to";
}

void EventService::call(AppHandle& app, const ServiceCall& call, Respond respond) {
    // With exceptions turned off, malformed text yields a discarded value, which is no object and
    // so gets the same refusal as an array.
    const json args = json::parse(call.args_json, nullptr, false);
    if (!args.is_object()) return respond(Reply::error("invalid args: expected an object"));
    auto name = event_name(args);
    if (auto* refusal = std::get_if<Reply>(&name)) return respond(std::move(*refusal));
    const std::string& event = std::get<std::string>(name);

    if (call.command == "listen") {
        const auto channel = unsigned_arg(args, "handler");
        if (!channel) return respond(Reply::error("invalid args `handler`: expected a channel id"));
        return respond(Reply::json(std::to_string(registry_.listen(call.window_label, event, *channel))));
    }
    if (call.command == "unlisten") {
        const auto id = unsigned_arg(args, "eventId");
        if (!id) return respond(Reply::error("invalid args `eventId`: expected an event id"));
        // Unlistening twice is harmless: the page may tear down in any order.
        registry_.unlisten(call.window_label, event, *id);
        return respond(Reply::null());
    }
    if (call.command == "emit") {
        app.emit(event, payload_of(args));
        return respond(Reply::null());
    }
    // emit_to: the target is a window label, or {label} as the window bindings send it.
    const auto target = args.find("target");
    // No command test guards this part: a name added to has() needs its own branch above, or it
    // would run as emit_to.
    std::string label;
    // The contains test must come before the lookup, since operator[] on a const object requires
    // the key to exist.
    if (target != args.end() && target->is_string()) {
        label = target->get<std::string>();
    } else if (target != args.end() && target->is_object() && target->contains("label") && (*target)["label"].is_string()) {
        label = (*target)["label"].get<std::string>();
    } else {
        return respond(Reply::error("invalid args `target`: expected a window label"));
    }
    app.emit_to(label, event, payload_of(args));
    respond(Reply::null());
}

}  // namespace veltrano::platform
