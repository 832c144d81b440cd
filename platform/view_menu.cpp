#include "platform/view_menu.hpp"

namespace veltrano::platform {

std::vector<bool> kept_view_menu_items(std::span<const ViewMenuItem> items) {
    std::vector<bool> kept(items.size(), false);
    // A separator stays only between two kept items: it is decided once the next one is kept.
    bool any = false;
    std::size_t pending = items.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        switch (items[i]) {
        case ViewMenuItem::Separator:
            if (any && pending == items.size()) pending = i;
            break;
        case ViewMenuItem::Navigation:
            break;
        case ViewMenuItem::Other:
            if (pending != items.size()) kept[pending] = true;
            pending = items.size();
            kept[i] = any = true;
            break;
        }
    }
    return kept;
}

}  // namespace veltrano::platform
