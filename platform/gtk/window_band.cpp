/*
 * Lays an input-only GDK window over a web view, so that a press near the edge starts a window
 * manager resize. A Band is stored as object data on the view and handed to the signal handlers.
 * Realizing the view makes the input window and unrealizing destroys it; allocation, mapping and
 * window state changes go through place, which sets position, shape and visibility. Pointer events
 * arrive at handlers on the GtkWindow, which pass on those of other GDK windows and take the
 * band's own.
 */
#include "platform/gtk/window_band.hpp"

#include <optional>

#include "platform/gtk/drag_region.hpp"
#include "platform/resize_band.hpp"

namespace veltrano::platform::gtk {
namespace {

// Length of the cursor cache, which is indexed by the numeric value of ResizeEdge, so those values
// must stay below it.
constexpr int kEdges = 8;

// One band per web view. Its input-only window lies above the view's window and takes the
// pointer only where the band is (its input shape); it belongs to the GtkWindow, so WebKit
// never sees its events.
struct Band {
    GtkWindow* window;
    GtkWidget* view;
    // Null until the view is realized and again once it is unrealized; the handlers check it
    // before they call edge_at or show_cursor, which do not.
    GdkWindow* input = nullptr;
    GdkCursor* cursors[kEdges] = {};
    // Edge whose cursor is now set on the input window, empty when none is; it must change
    // together with that cursor.
    std::optional<ResizeEdge> shown;
    bool wanted = true;  // false while maximized or full screen

    ~Band() {
        for (GdkCursor* c : cursors)
            if (c) g_object_unref(c);
    }
};

GdkWindowEdge gdk_edge(ResizeEdge e) {
    switch (e) {
        case ResizeEdge::NorthWest: return GDK_WINDOW_EDGE_NORTH_WEST;
        case ResizeEdge::North: return GDK_WINDOW_EDGE_NORTH;
        case ResizeEdge::NorthEast: return GDK_WINDOW_EDGE_NORTH_EAST;
        case ResizeEdge::West: return GDK_WINDOW_EDGE_WEST;
        case ResizeEdge::East: return GDK_WINDOW_EDGE_EAST;
        case ResizeEdge::SouthWest: return GDK_WINDOW_EDGE_SOUTH_WEST;
        case ResizeEdge::South: return GDK_WINDOW_EDGE_SOUTH;
        case ResizeEdge::SouthEast: break;
    }
    return GDK_WINDOW_EDGE_SOUTH_EAST;
}

GdkCursorType cursor_type(ResizeEdge e) {
    switch (e) {
        case ResizeEdge::NorthWest: return GDK_TOP_LEFT_CORNER;
        case ResizeEdge::North: return GDK_TOP_SIDE;
        case ResizeEdge::NorthEast: return GDK_TOP_RIGHT_CORNER;
        case ResizeEdge::West: return GDK_LEFT_SIDE;
        case ResizeEdge::East: return GDK_RIGHT_SIDE;
        case ResizeEdge::SouthWest: return GDK_BOTTOM_LEFT_CORNER;
        case ResizeEdge::South: return GDK_BOTTOM_SIDE;
        case ResizeEdge::SouthEast: break;
    }
    return GDK_BOTTOM_RIGHT_CORNER;
}

std::optional<ResizeEdge> edge_at(const Band* b, double x, double y) {
    return resize_edge_at(static_cast<int>(x), static_cast<int>(y), gdk_window_get_width(b->input),
                          gdk_window_get_height(b->input));
}

// Motion events come in quick succession, so nothing is done while the edge stays the same.
// Cursors are made at first use and kept for the Band's life; without an edge, the null cursor
// lets the parent window's cursor show.
void show_cursor(Band* b, std::optional<ResizeEdge> edge) {
    if (edge == b->shown) return;
    b->shown = edge;
    GdkCursor* cursor = nullptr;
    if (edge) {
        GdkCursor*& cached = b->cursors[static_cast<int>(*edge)];
        if (!cached) cached = gdk_cursor_new_for_display(gdk_window_get_display(b->input), cursor_type(*edge));
        cursor = cached;
    }
    gdk_window_set_cursor(b->input, cursor);
}

void place(Band* b) {
    if (!b->input) return;
    GtkAllocation al{};
    gtk_widget_get_allocation(b->view, &al);
    gdk_window_move_resize(b->input, al.x, al.y, al.width, al.height);
    const int w = al.width, h = al.height, d = kResizeBand, q = kResizeCornerSquare;
    // Four strips of depth d and four corner squares of side q, in the input window's own
    // coordinates. If d were 5 and q 10 in an 800 by 600 view, the right strip would start at x
    // 795 and the last square at 790, 590. The union absorbs overlaps, and the middle stays out of
    // the shape, so the pointer reaches the page there.
    const cairo_rectangle_int_t parts[] = {{0, 0, w, d}, {0, h - d, w, d}, {0, 0, d, h},     {w - d, 0, d, h},
                                           {0, 0, q, q}, {w - q, 0, q, q}, {0, h - q, q, q}, {w - q, h - q, q, q}};
    cairo_region_t* shape = cairo_region_create();
    for (const auto& r : parts) cairo_region_union_rectangle(shape, &r);
    gdk_window_input_shape_combine_region(b->input, shape, 0, 0);
    cairo_region_destroy(shape);
    // Above the view's window, also should that be made again.
    if (b->wanted) gdk_window_show(b->input);
    else gdk_window_hide(b->input);
}

void on_view_realize(GtkWidget*, gpointer data) {
    auto* b = static_cast<Band*>(data);
    GdkWindow* parent = gtk_widget_get_window(GTK_WIDGET(b->window));
    // Keeps a second realize from making another window, and needs the GtkWindow to have its GDK
    // window already.
    if (b->input || !parent) return;
    GdkWindowAttr attr{};
    attr.window_type = GDK_WINDOW_CHILD;
    attr.wclass = GDK_INPUT_ONLY;
    // Placeholder size; place sets the real one before the window is first shown.
    attr.width = 1;
    attr.height = 1;
    attr.event_mask = GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK |
                      GDK_LEAVE_NOTIFY_MASK;
    b->input = gdk_window_new(parent, &attr, 0);
    // Makes GTK deliver this window's events to the GtkWindow, where the pointer handlers are
    // connected.
    gtk_widget_register_window(GTK_WIDGET(b->window), b->input);
    // A new input window has no cursor yet; an edge remembered from an earlier one would make
    // show_cursor skip setting it.
    b->shown.reset();
    place(b);
}

void on_view_unrealize(GtkWidget*, gpointer data) {
    auto* b = static_cast<Band*>(data);
    if (!b->input) return;
    // GTK needs the window unregistered before it is destroyed. Clearing the pointer then turns
    // place and the pointer handlers into no-ops until the next realize.
    gtk_widget_unregister_window(GTK_WIDGET(b->window), b->input);
    gdk_window_destroy(b->input);
    b->input = nullptr;
}

void on_view_map(GtkWidget*, gpointer data) { place(static_cast<Band*>(data)); }

void on_view_allocate(GtkWidget*, GdkRectangle*, gpointer data) { place(static_cast<Band*>(data)); }

gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* b = static_cast<Band*>(data);
    // Either bit hides the band: maximized plus focused gives false, focused alone gives true. The
    // result is stored even without an input window, and place applies it after the next realize.
    const bool wanted = (event->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) == 0;
    if (wanted != b->wanted) {
        b->wanted = wanted;
        place(b);
    }
    return FALSE;
}

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* b = static_cast<Band*>(data);
    if (!b->input || event->window != b->input) return FALSE;
    // Other buttons, and the extra double and triple click events, are swallowed without starting
    // a resize.
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return TRUE;
    // A click that is over already resizes nothing.
    if (const auto edge = edge_at(b, event->x, event->y); edge && primary_button_held(b->window))
        gtk_window_begin_resize_drag(b->window, gdk_edge(*edge), static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                                     static_cast<gint>(event->y_root), event->time);
    return TRUE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* b = static_cast<Band*>(data);
    if (!b->input || event->window != b->input) return FALSE;
    show_cursor(b, edge_at(b, event->x, event->y));
    return TRUE;
}

gboolean on_crossing(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    auto* b = static_cast<Band*>(data);
    if (!b->input || event->window != b->input) return FALSE;
    // Sets the cursor on entry, before any motion. Leaving needs no reset, since the cursor
    // belongs to the input window alone.
    if (event->type == GDK_ENTER_NOTIFY) show_cursor(b, edge_at(b, event->x, event->y));
    return TRUE;
}

gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* b = static_cast<Band*>(data);
    return b->input && event->window == b->input;
}

void on_view_destroy(GtkWidget*, gpointer data) {
    auto* b = static_cast<Band*>(data);
    // The window's handlers hold the Band as their data, but the Band is freed with the view, so
    // they must be gone before that.
    g_signal_handlers_disconnect_by_data(b->window, b);
}

void free_band(gpointer data) { delete static_cast<Band*>(data); }

}  // namespace

// Call this once for a view and before it is realized, as the input window is made only in the
// realize handler.
void add_resize_band(GtkWindow* window, WebKitWebView* view) {
    auto* b = new Band{};
    b->window = window;
    b->view = GTK_WIDGET(view);
    g_object_set_data_full(G_OBJECT(view), "veltrano-resize-band", b, free_band);
    g_signal_connect_after(view, "realize", G_CALLBACK(on_view_realize), b);
    // Connected without "after", so the band's window goes before the view's own unrealize handler
    // runs.
    g_signal_connect(view, "unrealize", G_CALLBACK(on_view_unrealize), b);
    g_signal_connect_after(view, "size-allocate", G_CALLBACK(on_view_allocate), b);
    // Showing the view's window raises it, so the band is raised again after it.
    g_signal_connect_after(view, "map", G_CALLBACK(on_view_map), b);
    g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroy), b);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), b);
    g_signal_connect(window, "button-press-event", G_CALLBACK(on_press), b);
    g_signal_connect(window, "button-release-event", G_CALLBACK(on_release), b);
    g_signal_connect(window, "motion-notify-event", G_CALLBACK(on_motion), b);
    g_signal_connect(window, "enter-notify-event", G_CALLBACK(on_crossing), b);
    g_signal_connect(window, "leave-notify-event", G_CALLBACK(on_crossing), b);
}

}  // namespace veltrano::platform::gtk
