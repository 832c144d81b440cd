#pragma once
// The resize band of a frameless window: the window manager gives such a window no border to
// resize it by, so the shell lays one over its web view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace veltrano::platform::gtk {

// Lays the band over `view` (the window's only child) for the window's lifetime. A press in it
// hands the pointer to the window manager's resize in that direction; the page never sees the
// press. Over the band the pointer shows the matching resize cursor. Not while maximized.
void add_resize_band(GtkWindow* window, WebKitWebView* view);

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

}  // namespace veltrano::platform::gtk
