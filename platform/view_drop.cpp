#include "platform/view_drop.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace veltrano::platform {
namespace {

bool same_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The forms in which a drag carries an address (a link, an image, a file): the view loads it, or
// types it into a text box.
bool carries_address(std::string_view target) {
    for (std::string_view form : {"text/uri-list", "_NETSCAPE_URL", "text/x-moz-url", "application/x-moz-url"})
        if (same_text(target, form)) return true;
    return false;
}

}  // namespace

bool view_takes_drop(bool from_this_view, std::span<const std::string> targets) {
    if (!from_this_view || targets.empty()) return false;
    return std::none_of(targets.begin(), targets.end(), [](const std::string& t) { return carries_address(t); });
}

}  // namespace veltrano::platform
