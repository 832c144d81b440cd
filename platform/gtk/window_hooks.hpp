#pragma once
// The native side of every window, connected when the window is made (before its page loads):
// its size to the page as the resize event, the page's alert and confirm as native message boxes,
// the web view's own menu without the items that reload or leave the page (connected after
// the key order, whose handler of that menu's signal runs first), and no drop but text dragged
// within its own page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace veltrano::platform::gtk {

class GtkShell;

// Events of a window, sent to the pages: its new size (to that window's listeners), and its end
// (to every listener, payload {label}).
inline constexpr const char* kResizedEvent = "veltrano://resize";
inline constexpr const char* kDestroyedEvent = "veltrano://destroyed";

void install_window_hooks(GtkShell& shell, const std::string& label, GtkWindow* window, WebKitWebView* view);

}  // namespace veltrano::platform::gtk
