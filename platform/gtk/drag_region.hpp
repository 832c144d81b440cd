#pragma once
// Moving a frameless window by its page: the page's drag regions, where a press and a drag move
// the window and a double click toggles maximize, and the presses of the first button that a move
// starts from.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

namespace veltrano::platform::gtk {

// Keeps where the first button was last pressed in `view`. A move that the page asks for
// starts from that point: the page may take the press and the drag's first moves long after
// they happened, and the window must still keep the point pressed under the pointer.
void track_presses(WebKitWebView* view);

// Where the first button was last pressed in `view`, in root coordinates; false if never.
bool last_press(WebKitWebView* view, int& x_root, int& y_root);

// Whether the first pointer button is down now, as the X server has it (not as the events
// read so far tell): a move or resize handed to the window manager after the release would
// keep the pointer until the next click.
bool primary_button_held(GtkWindow* window);

// A box in the page, in CSS pixels from the top left of the view.
struct PageBox {
    double x = 0, y = 0, width = 0, height = 0;
};

// The window's drag regions, as its page last told them (none until it does, and again once a
// new document loads or the page's process ends). A press of the first button there still goes to
// the page; once the pointer has travelled kDragTravel pixels with the button held, the view
// hands the pointer to the window manager's move, from the point pressed; every second press of
// a quick series there (the desktop's double-click time and distance) toggles maximize. All of
// this happens in the host, however busy the page's thread is.
void add_drag_region(GtkWindow* window, WebKitWebView* view);

// The page's drag regions: the union of `strips` without the union of `excluded`.
void set_drag_region(WebKitWebView* view, const std::vector<PageBox>& strips, const std::vector<PageBox>& excluded);

// Maximizes the window, or restores it while it is maximized (a window that may not be resized
// is not maximized).
void toggle_maximize(GtkWindow* window);

inline constexpr int kDragTravel = 4;

}  // namespace veltrano::platform::gtk
