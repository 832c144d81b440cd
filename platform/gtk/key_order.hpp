#pragma once
// Keys typed behind a click reach the page after the click. The web view hands mouse and key
// events on to its page in queues of their own, each waiting until the page has taken its last
// event: while the page still works on an earlier pointer move, a key typed right behind a click
// overtakes the click, and goes to the element that had the focus before it.

#include <webkit2/webkit2.h>

namespace veltrano::platform::gtk {

// From now on the view holds back keys while a press or release of the first button that it
// has handed to its page has not been seen there yet, and hands them on, in order, once it has
// (or after kKeyHoldLimitMs, for a press that the page never reports, such as one that a page
// still loading never gets).
void order_keys_after_clicks(WebKitWebView* view);

// The page has seen one press or release of the first button (its page script says so).
void pointer_seen(WebKitWebView* view);

inline constexpr unsigned kKeyHoldLimitMs = 5000;

}  // namespace veltrano::platform::gtk
