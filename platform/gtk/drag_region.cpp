#include "platform/gtk/drag_region.hpp"

#include <cmath>
#include <cstdlib>

namespace veltrano::platform::gtk {
namespace {

constexpr const char* kPressKey = "veltrano-last-press";

struct Press {
    bool seen = false;
    int x_root = 0, y_root = 0;
};

void free_press(gpointer data) { delete static_cast<Press*>(data); }

// Runs before the web view's own handler, which takes the press to the page.
gboolean on_view_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
    auto* p = static_cast<Press*>(data);
    *p = {true, static_cast<int>(event->x_root), static_cast<int>(event->y_root)};
    return FALSE;
}

constexpr const char* kDragKey = "veltrano-drag-region";

struct DragRegion {
    GtkWindow* window;
    cairo_region_t* region = nullptr;  // in CSS pixels; null: none
    // The press that may become a move.
    bool pressed = false;
    double press_x_root = 0, press_y_root = 0;
    // The quick series of presses in the region so far.
    int series = 0;
    guint32 series_time = 0;
    double series_x = 0, series_y = 0;

    void clear() {
        if (region) cairo_region_destroy(region);
        region = nullptr;
        pressed = false;
        series = 0;
    }
    ~DragRegion() { clear(); }
};

void free_drag(gpointer data) { delete static_cast<DragRegion*>(data); }

bool in_region(const DragRegion* d, GtkWidget* view, double x, double y) {
    if (!d->region) return false;
    double zoom = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view));
    if (!(zoom > 0)) zoom = 1;
    return cairo_region_contains_point(d->region, static_cast<int>(std::floor(x / zoom)), static_cast<int>(std::floor(y / zoom)));
}

// Runs before the web view's own handler: the page gets the press as well.
gboolean on_drag_press(GtkWidget* view, GdkEventButton* event, gpointer data) {
    auto* d = static_cast<DragRegion*>(data);
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
    d->pressed = false;
    if (!in_region(d, view, event->x, event->y)) {
        d->series = 0;
        return FALSE;
    }
    int time = 400, distance = 5;
    if (GtkSettings* s = gtk_widget_get_settings(view))
        g_object_get(s, "gtk-double-click-time", &time, "gtk-double-click-distance", &distance, nullptr);
    const bool quick = d->series > 0 && event->time - d->series_time <= static_cast<guint32>(time) &&
                       std::abs(event->x_root - d->series_x) <= distance && std::abs(event->y_root - d->series_y) <= distance;
    d->series = quick ? d->series + 1 : 1;
    d->series_time = event->time;
    d->series_x = event->x_root;
    d->series_y = event->y_root;
    // Every second press: two double clicks in a row toggle twice.
    if (d->series % 2 == 0) {
        toggle_maximize(d->window);
        return FALSE;
    }
    d->pressed = true;
    d->press_x_root = event->x_root;
    d->press_y_root = event->y_root;
    return FALSE;
}

// The view hands the page the release that the window manager's move takes for itself: without
// it the page would hold the first button for down until the next release, and take the next
// press and drag for a drag of its own content.
void hand_release(GtkWidget* view, const GdkEventMotion* motion) {
    GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
    release->button.window = GDK_WINDOW(g_object_ref(motion->window));
    release->button.send_event = TRUE;
    release->button.time = motion->time;
    release->button.x = motion->x;
    release->button.y = motion->y;
    release->button.x_root = motion->x_root;
    release->button.y_root = motion->y_root;
    release->button.state = motion->state;
    release->button.button = GDK_BUTTON_PRIMARY;
    gdk_event_set_device(release, gdk_event_get_device(reinterpret_cast<const GdkEvent*>(motion)));
    gdk_event_set_source_device(release, gdk_event_get_source_device(reinterpret_cast<const GdkEvent*>(motion)));
    gtk_widget_event(view, release);
    gdk_event_free(release);
}

gboolean on_drag_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
    auto* d = static_cast<DragRegion*>(data);
    if (!d->pressed) return FALSE;
    if (!(event->state & GDK_BUTTON1_MASK)) {
        d->pressed = false;
        return FALSE;
    }
    if (std::abs(event->x_root - d->press_x_root) < kDragTravel && std::abs(event->y_root - d->press_y_root) < kDragTravel)
        return FALSE;
    d->pressed = false;
    // The move waits for the travel because the window manager takes the pointer with it: begun
    // at the press, the second press of a double click would never come. After the release it
    // would keep the pointer until the next click.
    if (!primary_button_held(d->window)) return FALSE;
    gtk_window_begin_move_drag(d->window, GDK_BUTTON_PRIMARY, static_cast<gint>(d->press_x_root),
                               static_cast<gint>(d->press_y_root), event->time);
    hand_release(view, event);
    return TRUE;
}

gboolean on_drag_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->button == GDK_BUTTON_PRIMARY) static_cast<DragRegion*>(data)->pressed = false;
    return FALSE;
}

// A new document, or none: its regions are gone with the old one.
void on_drag_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<DragRegion*>(data)->clear();
}

void on_drag_page_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    static_cast<DragRegion*>(data)->clear();
}

cairo_rectangle_int_t pixel_box(const PageBox& b) {
    const double left = std::floor(b.x), top = std::floor(b.y);
    const double right = std::ceil(b.x + b.width), bottom = std::ceil(b.y + b.height);
    auto clamp = [](double v) { return static_cast<int>(std::fmax(-1e6, std::fmin(1e6, v))); };
    return {clamp(left), clamp(top), clamp(right) - clamp(left), clamp(bottom) - clamp(top)};
}

}  // namespace

void toggle_maximize(GtkWindow* window) {
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else if (gtk_window_get_resizable(window)) gtk_window_maximize(window);
}

void add_drag_region(GtkWindow* window, WebKitWebView* view) {
    auto* d = new DragRegion{};
    d->window = window;
    g_object_set_data_full(G_OBJECT(view), kDragKey, d, free_drag);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_drag_press), d);
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_drag_release), d);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_drag_motion), d);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_drag_load), d);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_drag_page_gone), d);
}

void set_drag_region(WebKitWebView* view, const std::vector<PageBox>& strips, const std::vector<PageBox>& excluded) {
    auto* d = static_cast<DragRegion*>(g_object_get_data(G_OBJECT(view), kDragKey));
    if (!d) return;
    cairo_region_t* region = cairo_region_create();
    for (const PageBox& b : strips) {
        const cairo_rectangle_int_t r = pixel_box(b);
        if (r.width > 0 && r.height > 0) cairo_region_union_rectangle(region, &r);
    }
    for (const PageBox& b : excluded) {
        const cairo_rectangle_int_t r = pixel_box(b);
        if (r.width > 0 && r.height > 0) cairo_region_subtract_rectangle(region, &r);
    }
    if (d->region) cairo_region_destroy(d->region);
    d->region = region;
}

bool primary_button_held(GtkWindow* window) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    GdkSeat* seat = native ? gdk_display_get_default_seat(gdk_window_get_display(native)) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return false;
    GdkModifierType mask{};
    gdk_window_get_device_position(native, pointer, nullptr, nullptr, &mask);
    return (mask & GDK_BUTTON1_MASK) != 0;
}

void track_presses(WebKitWebView* view) {
    auto* p = new Press{};
    g_object_set_data_full(G_OBJECT(view), kPressKey, p, free_press);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_view_press), p);
}

bool last_press(WebKitWebView* view, int& x_root, int& y_root) {
    const auto* p = static_cast<const Press*>(g_object_get_data(G_OBJECT(view), kPressKey));
    if (!p || !p->seen) return false;
    x_root = p->x_root;
    y_root = p->y_root;
    return true;
}

}  // namespace veltrano::platform::gtk
