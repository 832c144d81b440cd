#pragma once
// What a drop on a window's web view may do. The view's own drop handling loads an address
// dropped on it (a script address runs in the page, with the bridge) and types a dropped link
// into a text box; the pages take no drops of their own. So only text dragged within the same
// page reaches the view; everything else is refused before the view sees it. Kept apart from the
// toolkit so it can be tested alone.

#include <span>
#include <string>

namespace veltrano::platform {

// `from_this_view`: the drag began in the very view it is dropped on (not another window of the
// program, not another program). `targets`: the forms the drag offers its data in (X selection
// target names such as "text/uri-list", "text/plain").
bool view_takes_drop(bool from_this_view, std::span<const std::string> targets);

}  // namespace veltrano::platform
