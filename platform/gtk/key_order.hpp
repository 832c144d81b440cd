#pragma once
// Keys typed behind a click reach the page after the click, and a click right behind keys after
// the keys. The web view hands mouse and key events on to its page in queues of their own, each
// waiting until the page has taken its last event: while the page still works on an earlier
// pointer move, a key typed right behind a click overtakes the click, and goes to the element that
// had the focus before it; while it still works on a key, a click overtakes the keys typed after
// that one, and they go to the element clicked.

#include <webkit2/webkit2.h>

#include <optional>

namespace veltrano::platform::gtk {

// From now on the view keeps each press and release of the first button that it hands to its
// page, and holds back keys typed while one of them has not been seen there yet. A held key goes
// on, in order, once the page has seen the last press or release handed before it, or a later
// one (the page never reports some: a press that a page still loading never gets), or at the
// latest kKeyHoldLimitMs after that press or release. Those handed after the press of another
// button that opens the view's own menu are never seen there and are not waited for.
// In the same way it holds back a press or release of any button (and the pointer's moves and
// wheel after it) while a key press or release that it handed to the page has not been taken
// there yet, until the page has taken it, or at the latest kKeyHoldLimitMs after it was handed on.
// A new document or the loss of the page forgets what the old one did not take.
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

// The page has taken `count` more key presses or releases (its page script says so): the oldest
// handed to it that it had not taken yet. More than were handed changes nothing.
void keys_taken(WebKitWebView* view, unsigned long count);

inline constexpr unsigned kKeyHoldLimitMs = 5000;

}  // namespace veltrano::platform::gtk
