#pragma once
// Opening an address with the desktop's default handler: which addresses a page may open, and
// the default opener.

#include <string>
#include <string_view>

namespace veltrano::platform::services {

// Whether `address` may be handed to the desktop's default handler (web, mail, telephone).
bool open_address_allowed(std::string_view address);

// Opens `address` with the desktop's default handler; answers an error text, empty on success.
std::string open_with_default_handler(const std::string& address);

}  // namespace veltrano::platform::services
