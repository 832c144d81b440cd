/*
 * Routes page calls to services or the host's handler, and carries events and channel messages
 * back to the pages. A call passes the key, origin and, for platform commands, permission checks
 * before anything runs, and its answer goes through a shared guard that lets one reply out.
 * Messages from other threads are posted to the main thread, where the back end's delivery
 * operations must run. The listener registry links the two directions: sends look up their targets
 * there, and a window or page that goes is removed from it.
 */
#include "platform/shell.hpp"

#include <cstdio>
#include <exception>

#include "platform/bridge.hpp"

namespace veltrano::platform {
namespace {

// Guarantees the one answer of a call: whoever holds the last copy of the responder and never
// answered (a service that dropped it, an exception) answers with an error.
class ReplyOnce {
public:
    ReplyOnce(std::string command, Respond respond) : command_(std::move(command)), respond_(std::move(respond)) {}
    // Runs when the last copy of the responder is gone. A service may keep its copy and answer
    // later; until then this stays quiet.
    ~ReplyOnce() {
        if (respond_) send(Reply::error("Command " + command_ + " ended without an answer"));
    }
    void send(Reply reply) {
        if (!respond_) return;
        // The member is emptied before the call, so a second send, even one made from inside r,
        // finds nothing to call. The explicit nullptr is needed because a moved-from std::function
        // has no specified state.
        Respond r = std::move(respond_);
        respond_ = nullptr;
        try {
            r(std::move(reply));
        } catch (...) {
            // The transport failed; there is nobody left to tell.
        }
    }

private:
    std::string command_;
    Respond respond_;
};

const std::string_view kPluginPrefix = "plugin:";

}  // namespace

// Splits at the first bar: "plugin:fs|read" gives "fs" and "read", and "plugin:a|b|c" gives "a"
// and "b|c". An empty group or command is refused. The results are views into name, so its text
// must outlive them.
std::optional<std::pair<std::string_view, std::string_view>> split_plugin_command(std::string_view name) {
    if (name.substr(0, kPluginPrefix.size()) != kPluginPrefix) return std::nullopt;
    name.remove_prefix(kPluginPrefix.size());
    const std::size_t bar = name.find('|');
    if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size()) return std::nullopt;
    return std::pair{name.substr(0, bar), name.substr(bar + 1)};
}

// The constructing thread is taken as the main thread, so the shell must be built on the thread
// that will run the loop.
Shell::Shell(std::string key, ShellOptions options)
    : key_(std::move(key)), options_(options), main_thread_(std::this_thread::get_id()) {}

Shell::~Shell() = default;

void Shell::add_service(std::unique_ptr<Service> service) {
    if (service) services_.push_back(std::move(service));
}

void Shell::add_builtin_services(std::vector<std::unique_ptr<Service>> builtins) {
    // Looked for in advance, because without a "path" group the event service has to be added
    // before the first builtin.
    bool has_path = false;
    for (const auto& s : builtins) has_path = has_path || (s && s->group() == "path");
    if (!has_path) add_service(std::make_unique<EventService>(events_));
    for (auto& s : builtins) {
        // Read before the move below, which leaves s empty.
        const bool is_path = s && s->group() == "path";
        add_service(std::move(s));
        if (is_path) add_service(std::make_unique<EventService>(events_));
    }
}

// The first match wins, so a later service of the same group gets no calls, though its page
// script, page_lost and shutdown still run.
Service* Shell::find_service(std::string_view group) const {
    for (const auto& s : services_)
        if (s->group() == group) return s.get();
    return nullptr;
}

void Shell::handle_message(const PageMessage& message, Respond respond) {
    const std::string name = message.cmd.value_or("");
    auto once = std::make_shared<ReplyOnce>(name, std::move(respond));
    // Each copy of answer shares the one guard. If a service answers and then throws, the error
    // sent by the catch below is dropped.
    const Respond answer = [once](Reply r) { once->send(std::move(r)); };
    try {
        route(message, answer);
    } catch (const std::exception& e) {
        answer(Reply::error("Command " + name + " failed: " + e.what()));
    } catch (...) {
        answer(Reply::error("Command " + name + " failed"));
    }
}

void Shell::route(const PageMessage& m, const Respond& respond) {
    // The key first: a call without this run's key runs nothing and learns nothing.
    if (!m.key || !keys_equal(*m.key, key_)) return respond(Reply::error("Command refused: invalid or missing key"));
    // Then the origin: only our own pages may reach the host, host commands included.
    if (!is_private_origin(m.view_uri)) return respond(Reply::error("Command refused: the page is not one of the program's own"));
    if (!m.cmd || m.cmd->empty()) return respond(Reply::error("Command refused: no command name"));
    const std::string& name = *m.cmd;

    if (name.substr(0, kPluginPrefix.size()) == kPluginPrefix) {
        // Permission comes before the lookup, so a window that is not admitted gets the same
        // refusal whether or not the command exists.
        if (!admits(m.window_label, name)) return respond(Reply::error(config::PermissionTable::refusal(name)));
        const auto parts = split_plugin_command(name);
        Service* service = parts ? find_service(parts->first) : nullptr;
        if (!service || !service->has(parts->second)) return respond(Reply::error("Command " + name + " not found"));
        // ServiceCall has no field for a byte body, so the service could not tell that the
        // arguments are missing.
        if (m.byte_body) return respond(Reply::error("Command " + name + " expects arguments, not a byte body"));
        service->call(*this, ServiceCall{m.window_label, std::string(parts->first), std::string(parts->second), m.args_json},
                      respond);
        return;
    }

    // Stays empty without a handler, so every host command is then answered as not found.
    std::optional<Reply> reply;
    if (handler_) reply = handler_(*this, HostCall{m.window_label, name, m.args_json, m.byte_body});
    if (!reply) return respond(Reply::error("Command " + name + " not found"));
    respond(std::move(*reply));
}

// Without a permission table no platform command is admitted.
bool Shell::admits(std::string_view window_label, std::string_view command) const {
    return context_.permissions && context_.permissions->allows(window_label, command);
}

ServedPage asset_not_found(std::string_view url_path) {
    ServedPage page;
    page.status = 500;
    page.media_type = "text/plain";
    const std::string text = "asset not found: " + std::string(url_path);
    page.body.assign(text.begin(), text.end());
    return page;
}

ServedPage Shell::serve_page(std::string_view url_path) const {
    if (pages_) return pages_(url_path);
    return asset_not_found(url_path);
}

std::string Shell::page_script() const {
    std::string extra;
    for (const auto& s : services_) {
        const std::string script = s->page_script();
        if (script.empty()) continue;
        // Each service's script on its own, so one that throws leaves the others working.
        extra += "try {\n" + script + "\n} catch (e) { console.error(e); }\n";
    }
    return bridge_script(key_, R"({"type":"linux","sep":"/"})", extra, options_.automation);
}

// On the main thread the result is that of the delivery itself. Elsewhere true means only that the
// message was queued, and a later failure is not reported. The task owns its strings but holds a
// bare this, so the shell must outlive queued tasks.
bool Shell::deliver_now_or_later(std::string window_label, std::uint64_t channel_id, std::string message_json) {
    if (on_main_thread()) return deliver_impl(window_label, channel_id, message_json);
    post_impl([this, label = std::move(window_label), channel_id, msg = std::move(message_json)] {
        deliver_impl(label, channel_id, msg);
    });
    return true;
}

bool Shell::emit(std::string_view event, std::string_view payload_json) {
    bool all = true;
    // The delivery stands left of "&& all", so one failed target does not keep the remaining ones
    // from getting the event.
    for (const auto& t : events_.targets(event))
        all = deliver_now_or_later(t.window_label, t.channel_id, event_message(event, t.event_id, payload_json)) && all;
    return all;
}

bool Shell::emit_to(std::string_view window_label, std::string_view event, std::string_view payload_json) {
    const std::string label(window_label);
    bool all = true;
    for (const auto& t : events_.targets(event, &label))
        all = deliver_now_or_later(t.window_label, t.channel_id, event_message(event, t.event_id, payload_json)) && all;
    return all;
}

bool Shell::send_channel(std::string_view window_label, std::uint64_t channel_id, std::string_view message_json) {
    return deliver_now_or_later(std::string(window_label), channel_id, std::string(message_json));
}

bool Shell::send_channel_then(std::string_view window_label, std::uint64_t channel_id, std::string_view message_json,
                              std::function<void()> taken) {
    if (on_main_thread()) return deliver_then_impl(window_label, channel_id, message_json, std::move(taken));
    // The views are copied into strings because the caller's text may be gone when the task runs.
    // The lambda is mutable so that taken can be moved out of it.
    post_impl([this, label = std::string(window_label), channel_id, msg = std::string(message_json),
               taken = std::move(taken)]() mutable { deliver_then_impl(label, channel_id, msg, std::move(taken)); });
    return true;
}

void Shell::post(std::function<void()> task) {
    // An empty task is dropped here, since calling an empty std::function would throw in the loop.
    if (task) post_impl(std::move(task));
}

int Shell::run() {
    const int code = run_impl();
    // Each service has its own try, so one that throws does not keep the rest from ending their
    // children. The loop's exit code is returned either way.
    for (const auto& s : services_) {
        try {
            s->shutdown();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "veltrano: error while ending the %s group: %s\n", std::string(s->group()).c_str(), e.what());
        } catch (...) {
            std::fprintf(stderr, "veltrano: error while ending the %s group\n", std::string(s->group()).c_str());
        }
    }
    return code;
}

bool Shell::ready() {
    for (const auto& window : context_.config.windows) {
        // A Status holding text means failure, so the branch is entered on an error. The first
        // window that fails ends the start-up, and the setup hook does not run.
        if (const Status error = create_window_impl(window, std::string(kPrivateRoot))) {
            std::fprintf(stderr, "veltrano: failed to set up the application: cannot create the window \"%s\": %s\n",
                         window.label.c_str(), error->c_str());
            quit_impl(1);
            return false;
        }
    }
    if (setup_) {
        try {
            setup_(*this);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "veltrano: failed to set up the application: %s\n", e.what());
            quit_impl(1);
            return false;
        }
    }
    return true;
}

void Shell::window_gone(std::string_view label) { events_.forget_window(label); }

void Shell::page_lost(std::string_view label) {
    // Listeners go first, so an event that a service emits while cleaning up finds none of the
    // lost page's listeners.
    events_.forget_window(label);
    for (const auto& s : services_) s->page_lost(label);
}

}  // namespace veltrano::platform
