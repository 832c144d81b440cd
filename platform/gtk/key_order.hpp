#pragma once
// Keys typed behind a click reach the page after the click. The web view hands mouse and key
// events on to its page in queues of their own, each waiting until the page has taken its last
// event: while the page still works on an earlier pointer move, a key typed right behind a click
// overtakes the click, and goes to the element that had the focus before it.

#include <webkit2/webkit2.h>

#include <optional>

namespace veltrano::platform::gtk {

// From now on the view keeps each press and release of the first button that it hands to its
// page, and holds back keys typed while one of them has not been seen there yet. A held key goes
// on, in order, once the page has seen the last press or release handed before it, or a later
// one (the page never reports some: a press that a page still loading never gets), or at the
// latest kKeyHoldLimitMs after that press or release. Those handed after the press of another
// button that opens the view's own menu are never seen there and are not waited for.
void order_keys_after_clicks(WebKitWebView* view);

// Where the page saw the first button go down or up, on the screen.
// Without `down`, the first press or release not seen yet.
struct SeenPointer {
    std::optional<bool> down;
    std::optional<double> x_root, y_root;
};

// The page has seen the first button go down or up (its page script says so): the press or
// release handed to it that this is (the first one not seen yet of that kind at that point, or
// of that kind where no point is given or none is at that point), and every one handed before
// it, count as seen. A report
// that matches none (a change that the view did not hand on, such as the end of a window move)
// changes nothing.
void pointer_seen(WebKitWebView* view, const SeenPointer& seen);

inline constexpr unsigned kKeyHoldLimitMs = 5000;

}  // namespace veltrano::platform::gtk
