#pragma once
// What the web view's own menu keeps of the items it proposes. The program's windows are not
// documents: an item that reloads a page, moves it in its history or opens or fetches another
// address goes, as do the separators it leaves at an end or next to another. Kept apart from the
// toolkit so it can be tested alone.

#include <span>
#include <vector>

namespace veltrano::platform {

enum class ViewMenuItem {
    Separator,
    // Back, Forward, Stop, Reload; opening or downloading a link, frame, image or medium; the
    // inspector.
    Navigation,
    // Everything else: the editing items of a text box, copying, spelling, input methods.
    Other,
};

// For each item, whether it stays. Nothing stays when no item but separators would.
std::vector<bool> kept_view_menu_items(std::span<const ViewMenuItem> items);

}  // namespace veltrano::platform
