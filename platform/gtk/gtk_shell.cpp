#include "platform/gtk/gtk_shell.hpp"

#include <cmath>
#include <cstdio>
#include <exception>

#include <nlohmann/json.hpp>

#include "platform/bridge.hpp"
#include "platform/gtk/drag_region.hpp"
#include "platform/gtk/key_order.hpp"
#include "platform/gtk/window_band.hpp"
#include "platform/gtk/window_hooks.hpp"

namespace veltrano::platform::gtk {
namespace {

constexpr const char* kScheme = "veltrano";
constexpr const char* kHandlerName = "veltrano";

// Every GTK callback runs its body through this: no exception may unwind into C code.
template <class F>
void guarded(const char* where, F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veltrano: error in %s: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "veltrano: error in %s\n", where);
    }
}

std::string take_string(JSCValue* value) {
    char* text = jsc_value_to_string(value);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// A string property of a posted message; absent when missing or not a string.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
    JSCValue* v = jsc_value_object_get_property(object, name);
    std::optional<std::string> out;
    if (v && jsc_value_is_string(v)) out = take_string(v);
    if (v) g_object_unref(v);
    return out;
}

std::string args_property(JSCValue* object) {
    JSCValue* v = jsc_value_object_get_property(object, "args");
    std::string out = "{}";
    if (v && jsc_value_is_string(v)) {
        out = take_string(v);
    } else if (v && jsc_value_is_object(v)) {
        char* json = jsc_value_to_json(v, 0);
        if (json) out = json;
        g_free(json);
    }
    if (v) g_object_unref(v);
    return out;
}

// The one pending answer of a posted message, kept until the command answers.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    ~PendingReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // The page's bridge reads "o<json>" as success and "e<text>" as the rejection text.
    void send(const Reply& r) {
        std::string text = (r.ok ? "o" : "e") + r.body;
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
            char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
            text = valid;
            g_free(valid);
        }
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
        g_bytes_unref(bytes);
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    }
};

void idle_task_free(gpointer p) { delete static_cast<std::function<void()>*>(p); }

gboolean idle_task_run(gpointer p) {
    guarded("a posted task", [&] { (*static_cast<std::function<void()>*>(p))(); });
    return G_SOURCE_REMOVE;
}

// What a sender waits for: runs once, when the page has taken the message or when its page goes.
struct Delivery {
    std::function<void()> taken;
    void settle() {
        if (!taken) return;
        auto run = std::move(taken);
        taken = nullptr;
        guarded("a delivered message", run);
    }
};

void on_deliver_done(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Delivery>> delivery(static_cast<std::shared_ptr<Delivery>*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);  // a page that is gone just misses the message
    if (delivery && *delivery) (*delivery)->settle();
}

bool valid_size(double v) { return std::isfinite(v) && v >= 1 && v <= 100000; }

}  // namespace

namespace {

// What a window shows once its page has lost its web process too often to be shown again.
constexpr const char* kPageGivenUpHtml =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Veltrano</title></head>"
    "<body style=\"font: 15px sans-serif; margin: 3em; color: #222; background: #f4f4f4\">"
    "<h1 style=\"font-size: 20px\">This window's page cannot be shown</h1>"
    "<p>Its web process ended several times in a short while, each time it was shown again. "
    "The reason is written on the program's standard error.</p>"
    "<p>Close this window (Alt+F4) and start the program again; if this happens again, the system may be "
    "short of memory.</p>"
    "</body></html>";

}  // namespace

struct GtkShell::Window {
    GtkShell* shell;
    std::string label;
    GtkWidget* widget = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    // The timer that ends a held close; 0 while no close is held.
    guint close_hold = 0;
    // Messages handed to the page whose sender waits; settled when the page goes, since WebKit
    // may never answer for a document that has been replaced.
    std::vector<std::weak_ptr<Delivery>> in_flight;
    // When its page was last shown again after its web process ended (monotonic µs), and whether
    // it has given up on that page (its process ended too often) and shows why instead.
    std::vector<gint64> reloads;
    bool page_given_up = false;
    // The mouse button let go last on the view (0 before any).
    guint last_release = 0;
    void settle_in_flight() {
        auto all = std::move(in_flight);
        in_flight.clear();
        for (auto& d : all)
            if (auto live = d.lock()) live->settle();
    }
};

GtkShell::GtkShell(std::string key, ShellOptions options) : Shell(std::move(key), options) {}

GtkShell::~GtkShell() {
    // Tear the windows down without their callbacks reaching a half-destroyed shell.
    for (auto& w : windows_) {
        if (w->close_hold) g_source_remove(w->close_hold);
        g_signal_handlers_disconnect_by_data(w->widget, w.get());
        g_signal_handlers_disconnect_by_data(w->view, w.get());
        g_signal_handlers_disconnect_by_data(w->content, w.get());
        gtk_widget_destroy(w->widget);
        g_object_unref(w->content);
    }
    windows_.clear();
    if (context_) g_object_unref(context_);
}

Status GtkShell::build_impl() {
    if (!gtk_init_check(nullptr, nullptr))
        return std::string("cannot open a display: GTK could not be initialised (is DISPLAY set?)");

    // Per-user folders named after the identifier, so local storage (the theme) survives a restart.
    const std::string& id = context().config.identifier;
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                     "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    if (!context_) return std::string("cannot create the web context");

    webkit_web_context_register_uri_scheme(context_, kScheme, &GtkShell::on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // Secure and CORS-enabled so module scripts load. Not "local": that gives the pages an
    // opaque origin, and the router's history.replaceState is then refused.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    if (options().automation) {
        webkit_web_context_set_automation_allowed(context_, TRUE);
        g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkShell::on_automation_started), this);
    }
    page_script_ = page_script();
    return std::nullopt;
}

int GtkShell::run_impl() {
    g_idle_add(&GtkShell::on_ready_idle, this);
    in_loop_ = true;
    if (!quitting_) gtk_main();
    in_loop_ = false;
    return exit_code_;
}

void GtkShell::quit_impl(int code) {
    if (quitting_) return;
    quitting_ = true;
    exit_code_ = code;
    if (in_loop_ && gtk_main_level() > 0) gtk_main_quit();
}

void GtkShell::run_ready_once() {
    if (ready_done_) return;
    ready_done_ = true;
    guarded("the ready step", [&] { ready(); });
}

gboolean GtkShell::on_ready_idle(gpointer self) {
    static_cast<GtkShell*>(self)->run_ready_once();
    return G_SOURCE_REMOVE;
}

void GtkShell::post_impl(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, &idle_task_run, new std::function<void()>(std::move(task)), &idle_task_free);
}

std::optional<WindowHandles> GtkShell::find_window(std::string_view label) const {
    for (const auto& w : windows_)
        if (w->label == label) return WindowHandles{GTK_WINDOW(w->widget), w->view};
    return std::nullopt;
}

std::string GtkShell::label_of(const WebKitWebView* view) const {
    for (const auto& w : windows_)
        if (w->view == view) return w->label;
    return {};
}

std::vector<std::string> GtkShell::window_labels() const {
    std::vector<std::string> out;
    for (const auto& w : windows_) out.push_back(w->label);
    return out;
}

Status GtkShell::create_window_impl(const config::WindowDefinition& window, const std::string& url) {
    auto result = open_window(window, url);
    if (auto* error = std::get_if<std::string>(&result)) return *error;
    return std::nullopt;
}

std::variant<WindowHandles, std::string> GtkShell::open_window(const config::WindowDefinition& def, const std::string& url) {
    if (!context_) return std::string("the shell is not built");
    if (def.label.empty()) return std::string("a window needs a label");
    if (find_window(def.label)) return "a window labelled \"" + def.label + "\" is already open";
    if (!valid_size(def.width) || !valid_size(def.height)) return "window \"" + def.label + "\" has an invalid size";
    if (!is_private_origin(url)) return "window \"" + def.label + "\" may only show the program's own pages";

    auto w = std::make_unique<Window>();
    w->shell = this;
    w->label = def.label;

    w->content = webkit_user_content_manager_new();
    const char* allow[] = {"veltrano://localhost/*", nullptr};
    WebKitUserScript* script = webkit_user_script_new(page_script_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(w->content, script);
    webkit_user_script_unref(script);
    g_signal_connect(w->content, "script-message-with-reply-received::veltrano", G_CALLBACK(&GtkShell::on_script_message),
                     w.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(w->content, kHandlerName, nullptr);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", w->content,
                                           "settings", settings, "is-controlled-by-automation",
                                           options().automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);

    w->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gw = GTK_WINDOW(w->widget);
    gtk_window_set_title(gw, def.title.c_str());
    gtk_window_set_default_size(gw, static_cast<int>(std::lround(def.width)), static_cast<int>(std::lround(def.height)));
    gtk_window_set_decorated(gw, def.decorations ? TRUE : FALSE);
    gtk_window_set_resizable(gw, def.resizable ? TRUE : FALSE);
    gtk_window_set_deletable(gw, def.closable ? TRUE : FALSE);
    gtk_window_set_keep_above(gw, def.always_on_top ? TRUE : FALSE);
    gtk_window_set_keep_below(gw, def.always_on_bottom ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(gw, def.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_focus_on_map(gw, def.focused ? TRUE : FALSE);
    if (def.visible_on_all_workspaces) gtk_window_stick(gw);
    if (def.centered) gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
    if (def.maximized) gtk_window_maximize(gw);
    if (def.fullscreen) gtk_window_fullscreen(gw);

    const config::WindowIcon& icon = context().defaultWindowIcon;
    if (icon.rgba && icon.width > 0 && icon.height > 0) {
        // The pixels are constant data: the pixbuf refers to them and never frees them.
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                     static_cast<int>(icon.height), static_cast<int>(icon.width * 4),
                                                     nullptr, nullptr);
        gtk_window_set_icon(gw, pixbuf);
        g_object_unref(pixbuf);
    }
    if (def.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w->widget)))
            gtk_widget_set_visual(w->widget, visual);
        gtk_widget_set_app_paintable(w->widget, TRUE);
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(w->view, &clear);
    }

    gtk_container_add(GTK_CONTAINER(w->widget), GTK_WIDGET(w->view));
    // The window manager frames only decorated windows; the others get their resize band here.
    if (!def.decorations && def.resizable) add_resize_band(gw, w->view);
    track_presses(w->view);
    add_drag_region(gw, w->view);
    order_keys_after_clicks(w->view);
    // Before the view's own handler, which hands the release on to the page.
    g_signal_connect(w->view, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer window) -> gboolean {
        static_cast<Window*>(window)->last_release = event->button;
        return FALSE;
    }), w.get());
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), w.get());
    g_signal_connect(w->view, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), w.get());
    g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(&GtkShell::on_web_process_terminated), w.get());
    g_signal_connect(w->view, "close", G_CALLBACK(&GtkShell::on_view_close), w.get());
    g_signal_connect(w->widget, "destroy", G_CALLBACK(&GtkShell::on_window_destroy), w.get());
    g_signal_connect(w->widget, "delete-event", G_CALLBACK(&GtkShell::on_delete_event), w.get());

    Window* raw = w.get();
    windows_.push_back(std::move(w));
    // Hooked before the page loads, so that it runs with every hook in place.
    guarded("the window's hooks", [&] { install_window_hooks(*this, def.label, gw, raw->view); });
    webkit_web_view_load_uri(raw->view, url.c_str());
    if (def.visible) {
        gtk_widget_show_all(raw->widget);
        if (def.focused) gtk_window_present(gw);
    }
    return WindowHandles{gw, raw->view};
}

void GtkShell::window_destroyed(Window* window) {
    const std::string label = window->label;
    window->settle_in_flight();
    if (window->close_hold) g_source_remove(window->close_hold);
    window->close_hold = 0;
    g_signal_handlers_disconnect_by_data(window->widget, window);
    g_signal_handlers_disconnect_by_data(window->view, window);
    g_signal_handlers_disconnect_by_data(window->content, window);
    g_object_unref(window->content);
    std::erase_if(windows_, [&](const auto& w) { return w.get() == window; });
    window_gone(label);
    guarded("the destroyed event", [&] { emit(kDestroyedEvent, nlohmann::json{{"label", label}}.dump()); });
    // The loop ends with the last window, with the ordinary exit code.
    if (windows_.empty()) quit_impl(0);
}

bool GtkShell::hold_close(Window* window) {
    // A second close while the page is at work changes nothing: the hold has its own end.
    if (window->close_hold) return true;
    if (events().targets(kCloseRequestedEvent, &window->label).empty()) return false;
    window->close_hold = g_timeout_add(kCloseHoldMs, &GtkShell::on_close_hold_over, window);
    emit_to(window->label, kCloseRequestedEvent, nlohmann::json{{"label", window->label}}.dump());
    return true;
}

void GtkShell::close_window(std::string_view label) {
    for (const auto& w : windows_) {
        if (w->label != label) continue;
        if (w->close_hold) gtk_widget_destroy(w->widget);
        else gtk_window_close(GTK_WINDOW(w->widget));
        return;
    }
}

gboolean GtkShell::on_delete_event(GtkWidget*, GdkEvent*, gpointer window) {
    auto* w = static_cast<Window*>(window);
    bool held = false;
    guarded("a window close", [&] { held = w->shell->hold_close(w); });
    return held ? TRUE : FALSE;
}

gboolean GtkShell::on_close_hold_over(gpointer window) {
    auto* w = static_cast<Window*>(window);
    // The page did not finish in time: the window goes as it would have without the hold.
    w->close_hold = 0;
    gtk_widget_destroy(w->widget);
    return G_SOURCE_REMOVE;
}

void GtkShell::on_window_destroy(GtkWidget*, gpointer window) {
    auto* w = static_cast<Window*>(window);
    guarded("window destruction", [&] { w->shell->window_destroyed(w); });
}

void GtkShell::on_view_close(WebKitWebView*, gpointer window) {
    // window.close() in the page, or the automation session ending.
    gtk_widget_destroy(static_cast<Window*>(window)->widget);
}

void GtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer window) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* w = static_cast<Window*>(window);
    // A new document, however it came: the old page's channels are gone, and what it started and
    // held goes as when its web process ends, so nothing is left running or claimed for it.
    guarded("a page load", [&] {
        w->settle_in_flight();
        w->shell->page_lost(w->label);
    });
}

void GtkShell::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer window) {
    auto* w = static_cast<Window*>(window);
    guarded("the end of a page's process", [&] {
        const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                   ? "crashed"
                          : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                               : "was ended";
        std::fprintf(stderr, "veltrano: the page of window \"%s\" has gone: its web process %s\n", w->label.c_str(), why);
        // What that page started and held goes as it would at the program's end, and messages
        // waiting for it are settled: it will never take them.
        w->settle_in_flight();
        w->shell->page_lost(w->label);
        // A window that was closing goes now, since its page cannot finish; any other shows its
        // page again, which starts afresh as after a restart.
        if (w->close_hold || w->shell->quitting_) {
            std::fprintf(stderr, "veltrano: window \"%s\" was closing and goes\n", w->label.c_str());
            gtk_widget_destroy(w->widget);
            return;
        }
        // A page whose process ends again and again (while it loads, say) is not shown for ever:
        // after a few times in a short while the window says so instead.
        constexpr std::size_t kMostReloads = 3;
        constexpr gint64 kReloadSpanUs = 60 * G_USEC_PER_SEC;
        const gint64 now = g_get_monotonic_time();
        std::erase_if(w->reloads, [&](gint64 at) { return now - at > kReloadSpanUs; });
        if (w->page_given_up) return;
        if (w->reloads.size() >= kMostReloads) {
            std::fprintf(stderr,
                         "veltrano: the page of window \"%s\" lost its web process %zu times within %lld s; it is not "
                         "shown again\n",
                         w->label.c_str(), w->reloads.size() + 1, static_cast<long long>(kReloadSpanUs / G_USEC_PER_SEC));
            w->page_given_up = true;
            webkit_web_view_load_html(w->view, kPageGivenUpHtml, nullptr);
            return;
        }
        w->reloads.push_back(now);
        std::fprintf(stderr, "veltrano: showing the page of window \"%s\" again\n", w->label.c_str());
        webkit_web_view_reload(w->view);
    });
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer window) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // Pages open no windows of their own; links go to the system browser through the shell service.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // The pages' router follows their own links on a plain click; a click it leaves to the view
    // (another button, a modifier held) would load the page afresh and lose all it holds. The view
    // reports a click of the mouse's side buttons as one of the first button, so the button let go
    // last on the view tells too.
    constexpr guint kModifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK;
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        (webkit_navigation_action_get_mouse_button(action) > 1 || (webkit_navigation_action_get_modifiers(action) & kModifiers) ||
         (webkit_navigation_action_is_user_gesture(action) && static_cast<Window*>(window)->last_release > 1))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view target = uri ? uri : "";
    if (is_private_origin(target) || target == "about:blank" || target == "about:srcdoc") return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer window) {
    auto* w = static_cast<Window*>(window);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    GtkShell* shell = w->shell;
    // Answers on the main thread, whichever thread the command finishes on.
    Respond respond = [shell, pending](Reply r) {
        if (shell->on_main_thread()) return pending->send(r);
        shell->post_impl([pending, r = std::move(r)] { pending->send(r); });
    };
    try {
        PageMessage message;
        message.window_label = w->label;
        const char* uri = webkit_web_view_get_uri(w->view);
        message.view_uri = uri ? uri : "";
        if (jsc_value_is_object(value)) {
            message.cmd = string_property(value, "cmd");
            message.key = string_property(value, "key");
            message.args_json = args_property(value);
            JSCValue* bytes = jsc_value_object_get_property(value, "bytes");
            message.byte_body = bytes && jsc_value_is_boolean(bytes) && jsc_value_to_boolean(bytes);
            if (bytes) g_object_unref(bytes);
        }
        shell->handle_message(message, respond);
    } catch (const std::exception& e) {
        pending->send(Reply::error(std::string("Command failed: ") + e.what()));
    } catch (...) {
        pending->send(Reply::error("Command failed"));
    }
    return TRUE;
}

bool GtkShell::deliver_impl(std::string_view window_label, std::uint64_t channel_id, std::string_view message_json) {
    return deliver_then_impl(window_label, channel_id, message_json, nullptr);
}

bool GtkShell::deliver_then_impl(std::string_view window_label, std::uint64_t channel_id, std::string_view message_json,
                                 std::function<void()> taken) {
    auto delivery = std::make_shared<Delivery>(Delivery{std::move(taken)});
    Window* window = nullptr;
    for (const auto& w : windows_)
        if (w->label == window_label) window = w.get();
    const char* uri = window ? webkit_web_view_get_uri(window->view) : nullptr;
    // Only our own pages hear from the host.
    if (!uri || !is_private_origin(uri)) {
        delivery->settle();
        return false;
    }
    std::string message(message_json);
    if (!g_utf8_validate(message.data(), static_cast<gssize>(message.size()), nullptr)) {
        char* valid = g_utf8_make_valid(message.data(), static_cast<gssize>(message.size()));
        message = valid;
        g_free(valid);
    }
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&args, "{sv}", "id", g_variant_new_double(static_cast<double>(channel_id)));
    g_variant_builder_add(&args, "{sv}", "message", g_variant_new_string(message.c_str()));
    // WebKit reads the arguments without taking them: ours to release.
    GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&args));
    if (delivery->taken) {
        std::erase_if(window->in_flight, [](const auto& d) { return d.expired(); });
        window->in_flight.push_back(delivery);
    }
    webkit_web_view_call_async_javascript_function(window->view, kDeliverFunctionBody.data(),
                                                   static_cast<gssize>(kDeliverFunctionBody.size()), arguments, nullptr,
                                                   nullptr, nullptr, &on_deliver_done,
                                                   delivery->taken ? new std::shared_ptr<Delivery>(delivery) : nullptr);
    g_variant_unref(arguments);
    return true;
}

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    try {
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        if (!uri || !is_private_origin(uri)) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host on the private scheme");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        const char* path = webkit_uri_scheme_request_get_path(request);
        ServedPage page = shell->serve_page(path ? path : "/");

        const gsize size = page.body.size();
        GBytes* bytes = g_bytes_new(page.body.data(), size);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        g_bytes_unref(bytes);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
        g_object_unref(stream);
        webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status), nullptr);
        webkit_uri_scheme_response_set_content_type(response, page.media_type.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : page.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
        soup_message_headers_replace(headers, "Content-Type", page.media_type.c_str());
        // Module scripts load in CORS mode even from their own origin on a custom scheme.
        if (!soup_message_headers_get_one(headers, "Access-Control-Allow-Origin"))
            soup_message_headers_append(headers, "Access-Control-Allow-Origin", "veltrano://localhost");
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
    } catch (const std::exception& e) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", e.what());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Veltrano");
    const auto& v = static_cast<GtkShell*>(self)->context().productInfo.version;
    webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                        static_cast<guint64>(v.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::on_automation_create_web_view), self);
}

WebKitWebView* GtkShell::on_automation_create_web_view(WebKitAutomationSession*, gpointer self) {
    // The session drives the main window; the program makes no other windows for it. A session
    // that asks before the first idle turn of the loop gets the ready step run now.
    auto* shell = static_cast<GtkShell*>(self);
    shell->run_ready_once();
    const auto main = shell->find_window("main");
    return main ? main->view : nullptr;
}

}  // namespace veltrano::platform::gtk
