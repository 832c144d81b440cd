// The native side of every window, connected when the window is made: resize events, the page's
// alert and confirm as native message boxes, the web view's own menu, and what it takes of drops.

#include "platform/gtk/window_hooks.hpp"

#include <nlohmann/json.hpp>

#include <vector>

#include "platform/gtk/gtk_shell.hpp"
#include "platform/view_drop.hpp"
#include "platform/view_menu.hpp"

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

ViewMenuItem kind_of(WebKitContextMenuItem* item) {
    if (webkit_context_menu_item_is_separator(item)) return ViewMenuItem::Separator;
    switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
        return ViewMenuItem::Navigation;
    default:
        return ViewMenuItem::Other;
    }
}

// The view's own menu keeps no item that reloads the page, moves it in its history or opens
// another address; a menu left empty is not shown. Connected after the key order's handler of
// the same signal, which so sees every menu asked for, shown or not.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    std::vector<WebKitContextMenuItem*> items;
    std::vector<ViewMenuItem> kinds;
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
        items.push_back(static_cast<WebKitContextMenuItem*>(l->data));
        kinds.push_back(kind_of(items.back()));
    }
    const std::vector<bool> kept = kept_view_menu_items(kinds);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!kept[i]) webkit_context_menu_remove(menu, items[i]);
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// Whether the view may handle this drop itself (see view_takes_drop); a refused one never reaches
// its own handlers, which would load a dropped address or type it into a text box.
bool view_takes(GtkWidget* view, GdkDragContext* context) {
    try {
        std::vector<std::string> targets;
        for (GList* l = gdk_drag_context_list_targets(context); l; l = l->next) {
            gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(l->data));
            if (name) targets.emplace_back(name);
            g_free(name);
        }
        return view_takes_drop(gtk_drag_get_source_widget(context) == view, targets);
    } catch (...) {
        return false;
    }
}

gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (view_takes(view, context)) return FALSE;
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (view_takes(view, context)) return FALSE;
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
}

}  // namespace

void install_window_hooks(GtkShell& shell, const std::string& label, GtkWindow* window, WebKitWebView* view) {
    g_signal_connect_data(window, "configure-event", G_CALLBACK(on_configure), new HookData{&shell, label}, free_hook_data,
                          GConnectFlags(0));
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    // Run before the view's own handlers of these signals, which a handled one stops.
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
}

}  // namespace veltrano::platform::gtk
