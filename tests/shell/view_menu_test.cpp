#include "platform/view_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrano::platform {
namespace {

// A menu written as one letter an item: '|' a separator, 'n' a navigation item, 'o' any other.
std::vector<ViewMenuItem> menu(const std::string& letters) {
    std::vector<ViewMenuItem> items;
    for (char c : letters)
        items.push_back(c == '|' ? ViewMenuItem::Separator : c == 'n' ? ViewMenuItem::Navigation : ViewMenuItem::Other);
    return items;
}

// The kept items, as letters.
std::string kept(const std::string& letters) {
    const std::vector<ViewMenuItem> items = menu(letters);
    const std::vector<bool> keep = kept_view_menu_items(items);
    std::string out;
    for (std::size_t i = 0; i < letters.size(); ++i)
        if (keep[i]) out += letters[i];
    return out;
}

TEST(ViewMenu, DropsNavigationAndTheSeparatorsItLeavesBehind) {
    const struct {
        const char* proposed;
        const char* kept;
    } cases[] = {
        // an empty spot of a page: Back, Forward, Stop, Reload
        {"nnnn", ""},
        {"", ""},
        {"|", ""},
        {"n|n", ""},
        // a text box: Cut, Copy, Paste, Delete | Select All | Insert Emoji, unchanged
        {"oooo|o|o", "oooo|o|o"},
        // a link: its opening and downloading go, copying its address stays
        {"nnno", "o"},
        // a selection over a link, a link over an image
        {"o|nnno", "o|o"},
        {"nnno|nnoo", "o|oo"},
        // no separator at either end or next to another
        {"|o|", "o"},
        {"o||o", "o|o"},
        {"o|n|o", "o|o"},
        {"o|nn", "o"},
        {"nn|o", "o"},
        {"o|n|n|", "o"},
    };
    for (const auto& c : cases) EXPECT_EQ(kept(c.proposed), c.kept) << c.proposed;
}

}  // namespace
}  // namespace veltrano::platform
