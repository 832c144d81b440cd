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

}  // namespace veltrano::platform::gtk
