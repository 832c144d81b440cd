#include "platform/gtk/key_order.hpp"

#include <cmath>
#include <deque>

namespace veltrano::platform::gtk {
namespace {

constexpr const char* kKey = "veltrano-key-order";
// How far the page's point of a press may lie from the one handed to it (rounding, zoom).
constexpr double kSamePoint = 2.0;

// A press or release of the first button handed to the page.
struct Handed {
    unsigned long number;
    bool down;
    double x_root, y_root;
    gint64 at;  // monotonic, microseconds
};

struct HeldKey {
    GdkEvent* event;
    unsigned long after;  // the number of the last press or release handed to the page before it
};

struct KeyOrder {
    GtkWidget* view = nullptr;
    unsigned long last = 0;     // the number of the last press or release handed to the page
    unsigned long before_menu_press = 0;  // ... when another button was last pressed
    std::deque<Handed> unseen;  // handed, not seen there yet, oldest first
    std::deque<HeldKey> held;
    guint limit = 0;
    bool handing_on = false;

    // Every press and release up to this number has been seen (or will never be).
    unsigned long seen_up_to() const { return unseen.empty() ? last : unseen.front().number - 1; }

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
    while (!k->held.empty() && k->held.front().after <= k->seen_up_to()) {
        GdkEvent* e = k->held.front().event;
        k->held.pop_front();
        gtk_widget_event(k->view, e);
        gdk_event_free(e);
    }
    k->handing_on = false;
}

gboolean on_limit(gpointer data);

// The limit runs for the oldest press or release not seen yet, from when it was handed on: later
// clicks do not put it off.
void arm_limit(KeyOrder* k) {
    if (k->limit) g_source_remove(k->limit);
    k->limit = 0;
    if (k->unseen.empty()) return;
    const gint64 due = k->unseen.front().at + gint64{kKeyHoldLimitMs} * 1000;
    const gint64 left_us = due - g_get_monotonic_time();
    const guint left_ms = left_us <= 0 ? 0 : static_cast<guint>((left_us + 999) / 1000);
    k->limit = g_timeout_add(left_ms, on_limit, k);
}

gboolean on_limit(gpointer data) {
    auto* k = static_cast<KeyOrder*>(data);
    k->limit = 0;
    // What the page has not reported in time it never will (still loading, or gone).
    const gint64 now = g_get_monotonic_time();
    while (!k->unseen.empty() && k->unseen.front().at + gint64{kKeyHoldLimitMs} * 1000 <= now) k->unseen.pop_front();
    hand_on(k);
    arm_limit(k);
    return G_SOURCE_REMOVE;
}

// Run before the web view's own handlers, which hand the event to the page.
gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* k = static_cast<KeyOrder*>(data);
    if (event->type == GDK_BUTTON_PRESS && event->button != GDK_BUTTON_PRIMARY) k->before_menu_press = k->last;
    // GDK_2BUTTON_PRESS and GDK_3BUTTON_PRESS come on top of the press itself.
    if (event->button != GDK_BUTTON_PRIMARY || (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE))
        return FALSE;
    k->unseen.push_back({++k->last, event->type == GDK_BUTTON_PRESS, event->x_root, event->y_root, g_get_monotonic_time()});
    if (k->unseen.size() == 1) arm_limit(k);
    return FALSE;
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* k = static_cast<KeyOrder*>(data);
    if (k->handing_on || (k->unseen.empty() && k->held.empty())) return FALSE;
    k->held.push_back({gdk_event_copy(reinterpret_cast<GdkEvent*>(event)), k->last});
    return TRUE;
}

// The view's own menu, opened by a press of another button: the first button's presses and
// releases since then never reach the page (the menu takes the pointer; a chord's click while
// the menu is being asked for goes nowhere).
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent* event, WebKitHitTestResult*, gpointer data) {
    auto* k = static_cast<KeyOrder*>(data);
    if (!event || event->type != GDK_BUTTON_PRESS) return FALSE;
    std::erase_if(k->unseen, [&](const Handed& h) { return h.number > k->before_menu_press; });
    arm_limit(k);
    hand_on(k);
    return FALSE;
}

void free_key_order(gpointer data) { delete static_cast<KeyOrder*>(data); }

bool same_point(const Handed& h, const SeenPointer& s) {
    if (!s.x_root || !s.y_root) return true;
    return std::abs(h.x_root - *s.x_root) <= kSamePoint && std::abs(h.y_root - *s.y_root) <= kSamePoint;
}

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
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), k);
}

void pointer_seen(WebKitWebView* view, const SeenPointer& seen) {
    KeyOrder* k = of(view);
    if (!k || k->unseen.empty()) return;
    auto kind = [&](const Handed& h) { return !seen.down || h.down == *seen.down; };
    auto match = k->unseen.end();
    for (auto it = k->unseen.begin(); it != k->unseen.end(); ++it)
        if (kind(*it) && same_point(*it, seen)) {
            match = it;
            break;
        }
    // A point that matches none (rounding of a zoomed or scaled view): the first of that kind.
    if (match == k->unseen.end())
        for (auto it = k->unseen.begin(); it != k->unseen.end(); ++it)
            if (kind(*it)) {
                match = it;
                break;
            }
    if (match == k->unseen.end()) return;
    // The page sees them in order: what was handed before this one and not reported never will be.
    k->unseen.erase(k->unseen.begin(), match + 1);
    arm_limit(k);
    hand_on(k);
}

}  // namespace veltrano::platform::gtk
