// The native side of every window, connected when the window is made: resize events and the
// page's alert and confirm as native message boxes.

#include "platform/gtk/window_hooks.hpp"

#include <nlohmann/json.hpp>

#include "platform/gtk/gtk_shell.hpp"

namespace veltrano::platform::gtk {
namespace {

struct HookData {
    GtkShell* shell;
    std::string label;
    int width = -1, height = -1;
};

void free_hook_data(gpointer data, GClosure*) { delete static_cast<HookData*>(data); }

// GtkWindow's own handler stops the emission, so this one runs before it.
gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    auto* d = static_cast<HookData*>(data);
    const int scale = gtk_widget_get_scale_factor(widget);
    const int w = event->width * scale, h = event->height * scale;
    if (w != d->width || h != d->height) {
        d->width = w;
        d->height = h;
        try {
            d->shell->emit_to(d->label, kResizedEvent, nlohmann::json{{"width", w}, {"height", h}}.dump());
        } catch (...) {
        }
    }
    return FALSE;
}

// A page's alert or confirm, answered by a native message box; the page waits for it.
struct ScriptBox {
    WebKitScriptDialog* dialog;
    bool confirm;
};

void finish_script_box(ScriptBox* box, bool accepted) {
    if (!box->dialog) return;
    if (box->confirm) webkit_script_dialog_confirm_set_confirmed(box->dialog, accepted ? TRUE : FALSE);
    webkit_script_dialog_close(box->dialog);
    webkit_script_dialog_unref(box->dialog);
    box->dialog = nullptr;
}

void on_script_box_response(GtkDialog* widget, gint response, gpointer data) {
    finish_script_box(static_cast<ScriptBox*>(data), response == GTK_RESPONSE_OK);
    gtk_widget_destroy(GTK_WIDGET(widget));
}

void on_script_box_destroy(GtkWidget*, gpointer data) { finish_script_box(static_cast<ScriptBox*>(data), false); }

void free_script_box(gpointer data, GClosure*) { delete static_cast<ScriptBox*>(data); }

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
    const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    GtkWidget* box = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                            confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                            webkit_script_dialog_get_message(dialog));
    if (parent && gtk_window_get_title(parent)) gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(parent));
    auto* data = new ScriptBox{webkit_script_dialog_ref(dialog), confirm};
    g_signal_connect(box, "response", G_CALLBACK(on_script_box_response), data);
    g_signal_connect_data(box, "destroy", G_CALLBACK(on_script_box_destroy), data, free_script_box, GConnectFlags(0));
    gtk_widget_show(box);
    return TRUE;
}

}  // namespace

void install_window_hooks(GtkShell& shell, const std::string& label, GtkWindow* window, WebKitWebView* view) {
    g_signal_connect_data(window, "configure-event", G_CALLBACK(on_configure), new HookData{&shell, label}, free_hook_data,
                          GConnectFlags(0));
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

}  // namespace veltrano::platform::gtk
