#include "platform/gtk/key_order.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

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

// A key event as the X server stamped it: the web view hands a key its page did not take back to
// GTK as the very same event, which then comes to the view a second time (and not to the page).
struct KeyStamp {
    GdkEventType type;
    guint32 time;
    guint16 keycode;
    guint state;
    bool operator==(const KeyStamp&) const = default;
};
KeyStamp stamp_of(const GdkEventKey* e) { return {e->type, e->time, e->hardware_keycode, e->state}; }
// How many handed keys are remembered to tell such a return from a new key.
constexpr std::size_t kKeysRemembered = 64;

enum class Held { Key, Button, Pointer };

struct HeldEvent {
    GdkEvent* event;
    Held kind;
    // A key: the number of the last press or release handed to the page before it; none while a
    // held button comes before it (then known once that one has been handed on).
    std::optional<unsigned long> after;
};

struct KeyOrder {
    GtkWidget* view = nullptr;
    unsigned long last = 0;     // the number of the last press or release handed to the page
    unsigned long before_menu_press = 0;  // ... when another button was last pressed
    std::deque<Handed> unseen;  // handed, not seen there yet, oldest first
    std::deque<gint64> untaken;  // keys handed, not taken there yet: when each was handed, oldest first
    std::deque<KeyStamp> handed_keys;  // the last keys handed, newest last
    std::deque<HeldEvent> held;  // in the order they came
    guint limit = 0;
    bool handing_on = false;

    // Every press and release up to this number has been seen (or will never be).
    unsigned long seen_up_to() const { return unseen.empty() ? last : unseen.front().number - 1; }
    bool holds_button() const {
        return std::any_of(held.begin(), held.end(), [](const HeldEvent& h) { return h.kind != Held::Key; });
    }

    ~KeyOrder() {
        if (limit) g_source_remove(limit);
        for (const HeldEvent& h : held) gdk_event_free(h.event);
    }
};

KeyOrder* of(gpointer view) { return static_cast<KeyOrder*>(g_object_get_data(G_OBJECT(view), kKey)); }

// A press or release of a button handed to the page: counted for the keys typed after it.
void count_button(KeyOrder* k, const GdkEventButton* event) {
    if (event->type == GDK_BUTTON_PRESS && event->button != GDK_BUTTON_PRIMARY) k->before_menu_press = k->last;
    // GDK_2BUTTON_PRESS and GDK_3BUTTON_PRESS come on top of the press itself.
    if (event->button != GDK_BUTTON_PRIMARY || (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE))
        return;
    k->unseen.push_back({++k->last, event->type == GDK_BUTTON_PRESS, event->x_root, event->y_root, g_get_monotonic_time()});
}

// A held pointer event goes to the web view's own handler: the handlers before it (the drag
// region's) had it when it came.
void deliver_pointer(GtkWidget* view, GdkEvent* e) {
    GtkWidgetClass* widget = GTK_WIDGET_GET_CLASS(view);
    switch (e->type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
        if (widget->button_press_event) widget->button_press_event(view, &e->button);
        break;
    case GDK_BUTTON_RELEASE:
        if (widget->button_release_event) widget->button_release_event(view, &e->button);
        break;
    case GDK_MOTION_NOTIFY:
        if (widget->motion_notify_event) widget->motion_notify_event(view, &e->motion);
        break;
    case GDK_SCROLL:
        if (widget->scroll_event) widget->scroll_event(view, &e->scroll);
        break;
    default:
        break;
    }
}

gboolean on_limit(gpointer data);

// The limit runs for the oldest press or release not seen yet and the oldest key not taken yet,
// from when each was handed on: later clicks and keys do not put it off.
void arm_limit(KeyOrder* k) {
    if (k->limit) g_source_remove(k->limit);
    k->limit = 0;
    if (k->unseen.empty() && k->untaken.empty()) return;
    gint64 oldest = G_MAXINT64;
    if (!k->unseen.empty()) oldest = k->unseen.front().at;
    if (!k->untaken.empty()) oldest = std::min(oldest, k->untaken.front());
    const gint64 left_us = oldest + gint64{kKeyHoldLimitMs} * 1000 - g_get_monotonic_time();
    const guint left_ms = left_us <= 0 ? 0 : static_cast<guint>((left_us + 999) / 1000);
    k->limit = g_timeout_add(left_ms, on_limit, k);
}

// Hands on, in order, what is held and may go now: a key once the page has seen the clicks
// before it (a key typed between two clicks goes on once the first has been seen, before the
// second), a click once the page has taken the keys before it, the pointer's moves behind a
// click with it.
void hand_on(KeyOrder* k) {
    k->handing_on = true;
    while (!k->held.empty()) {
        HeldEvent& h = k->held.front();
        if (h.kind == Held::Key && h.after.value_or(k->last) > k->seen_up_to()) break;
        if (h.kind == Held::Button && !k->untaken.empty()) break;
        GdkEvent* e = h.event;
        const Held kind = h.kind;
        k->held.pop_front();
        if (kind == Held::Key) {
            gtk_widget_event(k->view, e);
        } else {
            if (kind == Held::Button) count_button(k, &e->button);
            deliver_pointer(k->view, e);
        }
        gdk_event_free(e);
    }
    k->handing_on = false;
    arm_limit(k);
}

gboolean on_limit(gpointer data) {
    auto* k = static_cast<KeyOrder*>(data);
    k->limit = 0;
    // What the page has not reported in time it never will (still loading, or gone).
    const gint64 due = g_get_monotonic_time() - gint64{kKeyHoldLimitMs} * 1000;
    while (!k->unseen.empty() && k->unseen.front().at <= due) k->unseen.pop_front();
    while (!k->untaken.empty() && k->untaken.front() <= due) k->untaken.pop_front();
    hand_on(k);
    return G_SOURCE_REMOVE;
}

// Run before the web view's own handlers, which hand the event to the page.
gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* k = static_cast<KeyOrder*>(data);
    if (!k->held.empty() || !k->untaken.empty()) {
        k->held.push_back({gdk_event_copy(reinterpret_cast<GdkEvent*>(event)), Held::Button, std::nullopt});
        return TRUE;
    }
    const bool none_unseen = k->unseen.empty();
    count_button(k, event);
    if (none_unseen && !k->unseen.empty()) arm_limit(k);
    return FALSE;
}

// The pointer's moves and wheel behind a held click stay behind it.
gboolean on_pointer(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* k = static_cast<KeyOrder*>(data);
    if (!k->holds_button()) return FALSE;
    k->held.push_back({gdk_event_copy(event), Held::Pointer, std::nullopt});
    return TRUE;
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* k = static_cast<KeyOrder*>(data);
    const KeyStamp key = stamp_of(event);
    // A key the page did not take, handed back: it goes to GTK, never to the page again.
    if (std::find(k->handed_keys.begin(), k->handed_keys.end(), key) != k->handed_keys.end()) return FALSE;
    if (k->handing_on || (k->unseen.empty() && k->held.empty())) {
        k->handed_keys.push_back(key);
        if (k->handed_keys.size() > kKeysRemembered) k->handed_keys.pop_front();
        k->untaken.push_back(g_get_monotonic_time());
        if (k->untaken.size() == 1 && !k->handing_on) arm_limit(k);
        return FALSE;
    }
    std::optional<unsigned long> after;
    if (!k->holds_button()) after = k->last;
    k->held.push_back({gdk_event_copy(reinterpret_cast<GdkEvent*>(event)), Held::Key, after});
    return TRUE;
}

// A new document, or none: the old one takes no more keys.
void forget_keys(KeyOrder* k) {
    k->untaken.clear();
    hand_on(k);
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) forget_keys(static_cast<KeyOrder*>(data));
}

void on_page_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    forget_keys(static_cast<KeyOrder*>(data));
}

// The view's own menu, opened by a press of another button: the first button's presses and
// releases since then never reach the page (the menu takes the pointer; a chord's click while
// the menu is being asked for goes nowhere).
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent* event, WebKitHitTestResult*, gpointer data) {
    auto* k = static_cast<KeyOrder*>(data);
    if (!event || event->type != GDK_BUTTON_PRESS) return FALSE;
    std::erase_if(k->unseen, [&](const Handed& h) { return h.number > k->before_menu_press; });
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
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_pointer), k);
    g_signal_connect(view, "scroll-event", G_CALLBACK(on_pointer), k);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), k);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), k);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_page_gone), k);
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
    hand_on(k);
}

void keys_taken(WebKitWebView* view, unsigned long count) {
    KeyOrder* k = of(view);
    if (!k || k->untaken.empty()) return;
    // The page takes them in order: the oldest are the ones it has taken.
    k->untaken.erase(k->untaken.begin(), k->untaken.begin() + static_cast<std::ptrdiff_t>(std::min<unsigned long>(count, k->untaken.size())));
    hand_on(k);
}

}  // namespace veltrano::platform::gtk
