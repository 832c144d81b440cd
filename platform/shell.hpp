#pragma once
// The neutral web-view shell: holds the services, the handlers, the context and the listener
// registry, checks and routes every page call. A back end (platform/gtk/) does the native work
// through the protected *_impl operations.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "config/app_context.hpp"
#include "platform/event_service.hpp"
#include "platform/shell_api.hpp"

namespace veltrano::platform {

// A result without a value: empty when it worked, else the error text.
using Status = std::optional<std::string>;

// One page file as the private scheme answers it.
struct ServedPage {
    int status = 200;
    std::string media_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};
using PageServer = std::function<ServedPage(std::string_view url_path)>;
// The answer where there is no page table to serve from: 500, "asset not found: <path>".
ServedPage asset_not_found(std::string_view url_path);

// One message a page posted to the bridge, as the back end read it.
struct PageMessage {
    std::string window_label;
    std::string view_uri;            // the URI the calling web view shows now
    std::optional<std::string> cmd;  // absent when not a string
    std::optional<std::string> key;
    std::string args_json = "{}";
    bool byte_body = false;  // raw bytes (an ArrayBuffer or typed array) instead of arguments
};

struct ShellOptions {
    bool automation = false;  // let WebKitWebDriver drive the windows
};

class Shell : public AppHandle {
public:
    Shell(std::string key, ShellOptions options);
    ~Shell() override;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Registration, before build(). Services keep their order; a group registered twice keeps
    // its first service.
    void add_service(std::unique_ptr<Service> service);
    // The built-in groups (path, window, webview, app, ...): the shell's own "event" group goes
    // right after "path", or first when there is none.
    void add_builtin_services(std::vector<std::unique_ptr<Service>> builtins);
    void set_command_handler(HostCommandHandler handler) { handler_ = std::move(handler); }
    void set_setup_hook(SetupHook hook) { setup_ = std::move(hook); }
    void set_context(config::AppContext context) { context_ = std::move(context); }
    void set_page_server(PageServer server) { pages_ = std::move(server); }

    // Starts the native side (toolkit, web context). Error text on failure.
    Status build() { return build_impl(); }
    // Runs the event loop until the last window closes or quit(), then shuts every service down
    // (the engines the pages started end with the program); returns the exit code.
    int run();
    void quit(int code) { quit_impl(code); }

    // Checks and routes one page call; `respond` is called exactly once.
    void handle_message(const PageMessage& message, Respond respond);
    // The answer of the private scheme for a path.
    ServedPage serve_page(std::string_view url_path) const;
    // The script every private-scheme page gets at document start.
    std::string page_script() const;

    const config::AppContext& context() const { return context_; }
    const ShellOptions& options() const { return options_; }
    EventRegistry& events() { return events_; }
    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

    // AppHandle
    bool emit(std::string_view event, std::string_view payload_json) override;
    bool emit_to(std::string_view window_label, std::string_view event, std::string_view payload_json) override;
    bool send_channel(std::string_view window_label, std::uint64_t channel_id, std::string_view message_json) override;
    bool send_channel_then(std::string_view window_label, std::uint64_t channel_id, std::string_view message_json,
                           std::function<void()> taken) override;
    void post(std::function<void()> task) override;

protected:
    // The ready step: the configured windows, then the setup hook. On failure writes the message
    // and ends the loop with a non-zero code; returns whether it worked.
    bool ready();
    // A window of our own has gone: its listeners go with it.
    void window_gone(std::string_view label);
    // A window's page has gone without closing (its web process ended, or another document was
    // loaded in its place): every service ends what that page started and lets go of what it
    // held; its listeners go with it.
    void page_lost(std::string_view label);

    // Whether the permission table lets this window's pages call a platform command.
    virtual bool admits(std::string_view window_label, std::string_view command) const;

    virtual Status build_impl() = 0;
    virtual int run_impl() = 0;
    virtual void quit_impl(int code) = 0;
    virtual Status create_window_impl(const config::WindowDefinition& window, const std::string& url) = 0;
    // Hands a JSON message to a channel of the page in that window; main thread only.
    virtual bool deliver_impl(std::string_view window_label, std::uint64_t channel_id, std::string_view message_json) = 0;
    // The same, with `taken` run once on the main thread when the page has taken it (or never will).
    virtual bool deliver_then_impl(std::string_view window_label, std::uint64_t channel_id, std::string_view message_json,
                                   std::function<void()> taken) {
        const bool sent = deliver_impl(window_label, channel_id, message_json);
        if (taken) taken();
        return sent;
    }
    virtual void post_impl(std::function<void()> task) = 0;

private:
    void route(const PageMessage& message, const Respond& respond);
    Service* find_service(std::string_view group) const;
    bool deliver_now_or_later(std::string window_label, std::uint64_t channel_id, std::string message_json);

    std::string key_;
    ShellOptions options_;
    std::thread::id main_thread_;
    std::vector<std::unique_ptr<Service>> services_;
    HostCommandHandler handler_;
    SetupHook setup_;
    config::AppContext context_;
    PageServer pages_;
    EventRegistry events_;
};

// Splits "plugin:<group>|<command>"; absent for any other form.
std::optional<std::pair<std::string_view, std::string_view>> split_plugin_command(std::string_view name);

}  // namespace veltrano::platform
