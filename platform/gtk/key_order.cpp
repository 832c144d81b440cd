#include "platform/gtk/key_order.hpp"

#include <deque>

namespace veltrano::platform::gtk {
namespace {

constexpr const char* kKey = "veltrano-key-order";

struct HeldKey {
    GdkEvent* event;
    unsigned long after;  // the presses and releases handed to the page before it
};

struct KeyOrder {
    GtkWidget* view = nullptr;
    unsigned long handed = 0;  // presses and releases of the first button handed to the page
    unsigned long seen = 0;    // ... and seen there
    std::deque<HeldKey> held;
    guint limit = 0;
    bool handing_on = false;

    ~KeyOrder() {
        if (limit) g_source_remove(limit);
        for (const HeldKey& k : held) gdk_event_free(k.event);
    }
};

KeyOrder* of(gpointer view) { return static_cast<KeyOrder*>(g_object_get_data(G_OBJECT(view), kKey)); }

// Hands on, in order, the held keys whose clicks the page has seen: a key typed between two
// clicks goes on once the first has been seen, before the second.
void hand_on(KeyOrder* k) {
    k->handing_on = true;
    while (!k->held.empty() && k->held.front().after <= k->seen) {
        GdkEvent* e = k->held.front().event;
        k->held.pop_front();
        gtk_widget_event(k->view, e);
        gdk_event_free(e);
    }
    k->handing_on = false;
}

gboolean on_limit(gpointer data) {
    auto* k = static_cast<KeyOrder*>(data);
    k->limit = 0;
    k->seen = k->handed;
    hand_on(k);
    return G_SOURCE_REMOVE;
}

// Run before the web view's own handlers, which hand the event to the page.
gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* k = static_cast<KeyOrder*>(data);
    if (event->button != GDK_BUTTON_PRIMARY || (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE))
        return FALSE;
    ++k->handed;
    if (k->limit) g_source_remove(k->limit);
    k->limit = g_timeout_add(kKeyHoldLimitMs, on_limit, k);
    return FALSE;
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* k = static_cast<KeyOrder*>(data);
    if (k->handing_on || (k->seen == k->handed && k->held.empty())) return FALSE;
    k->held.push_back({gdk_event_copy(reinterpret_cast<GdkEvent*>(event)), k->handed});
    return TRUE;
}

void free_key_order(gpointer data) { delete static_cast<KeyOrder*>(data); }

}  // namespace

void order_keys_after_clicks(WebKitWebView* view) {
    if (of(view)) return;
    auto* k = new KeyOrder{};
    k->view = GTK_WIDGET(view);
    g_object_set_data_full(G_OBJECT(view), kKey, k, free_key_order);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button), k);
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_button), k);
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), k);
    g_signal_connect(view, "key-release-event", G_CALLBACK(on_key), k);
}

void pointer_seen(WebKitWebView* view) {
    KeyOrder* k = of(view);
    if (!k || k->seen == k->handed) return;
    ++k->seen;
    if (k->seen == k->handed && k->limit) {
        g_source_remove(k->limit);
        k->limit = 0;
    }
    hand_on(k);
}

}  // namespace veltrano::platform::gtk
