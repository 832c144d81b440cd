/*
 * Checks view_takes_drop, which decides from a drag's origin and the targets it offers whether the
 * web view accepts it. The table expects a yes only for a drag from the same view that offers text
 * and no address.
 */
#include "platform/view_drop.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrano::platform {
namespace {

// What the web view offers for text selected in a page, and for a link of a page (the tabs).
const std::vector<std::string> kPageText = {"UTF8_STRING", "COMPOUND_TEXT", "TEXT", "STRING",
                                            "text/plain;charset=utf-8", "text/plain", "text/html"};
// Takes the first list by value, so extending it leaves the shared constant as it was.
std::vector<std::string> with(std::vector<std::string> targets, const std::vector<std::string>& more) {
    targets.insert(targets.end(), more.begin(), more.end());
    return targets;
}
// A link offers every text target as well, so finding text isn't enough to accept a drag: an
// address target has to overrule it. It is built from kPageText and so must stay below it, as
// these constants are initialised in order.
const std::vector<std::string> kPageLink = with(kPageText, {"text/uri-list", "_NETSCAPE_URL"});

TEST(ViewDrop, TakesOnlyTextDraggedWithinThePage) {
    const struct {
        const char* what;
        bool from_this_view;
        std::vector<std::string> targets;
        bool taken;
    } cases[] = {
        {"text selected in the page", true, kPageText, true},
        {"plain text of the page", true, {"text/plain"}, true},
        {"a link of the page (a tab) onto the page", true, kPageLink, false},
        {"an address of the page in another form", true, {"text/plain", "text/x-moz-url"}, false},
        {"an address, the form's name in capitals", true, {"TEXT/URI-LIST"}, false},
        {"a drag that offers nothing", true, {}, false},
        // From another program, or another window of this one.
        {"text of another view", false, kPageText, false},
        {"a link of another view", false, kPageLink, false},
        {"an address list", false, {"text/uri-list"}, false},
        {"an address, the older form", false, {"_NETSCAPE_URL"}, false},
        {"plain text", false, {"text/plain"}, false},
        {"files", false, {"text/uri-list", "x-special/gnome-copied-files"}, false},
        {"an image", false, {"image/png"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(view_takes_drop(c.from_this_view, c.targets), c.taken) << c.what;
}

}  // namespace
}  // namespace veltrano::platform
