#pragma once
// The GTK 3 + WebKitGTK 4.1 back end of the shell. The GTK-bound services (dialogs, window and
// web-view commands) use the public part of this class; nothing else sees GTK types.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/shell.hpp"

namespace veltrano::platform::gtk {

struct WindowHandles {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
};

class GtkShell final : public Shell {
public:
    GtkShell(std::string key, ShellOptions options);
    ~GtkShell() override;

    // The GTK shell behind a handle, or null when the handle is another kind (tests).
    static GtkShell* of(AppHandle& app) { return dynamic_cast<GtkShell*>(&app); }

    // The open window with this label.
    std::optional<WindowHandles> find_window(std::string_view label) const;
    // The label of the window showing `view`; empty when it is none of ours.
    std::string label_of(const WebKitWebView* view) const;
    // The labels of the open windows, in creation order.
    std::vector<std::string> window_labels() const;
    // Creates a window with its web view at `url`, which must be on the private scheme; refused
    // when a window of that label is open. Main thread only, after build().
    std::variant<WindowHandles, std::string> open_window(const config::WindowDefinition& window, const std::string& url);

    WebKitWebContext* web_context() const { return context_; }

    // A close of a window (its close button, the window manager, `plugin:window|close`) whose page
    // listens to this event is held: the page hears it, ends what must not be cut off, and closes
    // the window again, which then goes at once. Without that second close it goes after the hold.
    static constexpr const char* kCloseRequestedEvent = "veltrano://close-requested";
    static constexpr unsigned kCloseHoldMs = 5000;
    // Closes the window as its close button does, or at once while its close is held.
    void close_window(std::string_view label);

protected:
    Status build_impl() override;
    int run_impl() override;
    void quit_impl(int code) override;
    Status create_window_impl(const config::WindowDefinition& window, const std::string& url) override;
    bool deliver_impl(std::string_view window_label, std::uint64_t channel_id, std::string_view message_json) override;
    bool deliver_then_impl(std::string_view window_label, std::uint64_t channel_id, std::string_view message_json,
                           std::function<void()> taken) override;
    void post_impl(std::function<void()> task) override;

private:
    struct Window;

    void window_destroyed(Window* window);
    void run_ready_once();
    static gboolean on_ready_idle(gpointer self);
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession* session, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer window);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer window);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window);
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer window);
    static void on_view_close(WebKitWebView* view, gpointer window);
    static void on_window_destroy(GtkWidget* widget, gpointer window);
    static gboolean on_delete_event(GtkWidget* widget, GdkEvent* event, gpointer window);
    static gboolean on_close_hold_over(gpointer window);
    // Whether the close of `window` waits for its page (which has then been told).
    bool hold_close(Window* window);

    WebKitWebContext* context_ = nullptr;
    std::vector<std::unique_ptr<Window>> windows_;  // creation order
    std::string page_script_;
    int exit_code_ = 0;
    bool quitting_ = false;
    bool in_loop_ = false;
    bool ready_done_ = false;
};

}  // namespace veltrano::platform::gtk
