/*
 * Filters addresses by a pattern and launches the desktop's handler, turning a GLib error into
 * text.
 */
#include "platform/services/open_address.hpp"

#include <gio/gio.h>

#include <re2/re2.h>

namespace veltrano::platform::services {

bool open_address_allowed(std::string_view address) {
    // At least two characters must follow the prefix: "tel:1" fails, "tel:12" passes.
    static const RE2 re("^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+");
    return RE2::PartialMatch(address, re);
}

std::string open_with_default_handler(const std::string& address) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return {};
    std::string text = "failed to open " + address + ": " + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return text;
}

}  // namespace veltrano::platform::services
