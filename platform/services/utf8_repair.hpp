#pragma once
// Text as the pages may take it: bytes repaired into valid UTF-8, and as a JSON string literal.

#include <string>
#include <string_view>

namespace veltrano::platform::services {

// The bytes as valid UTF-8: every maximal ill-formed subsequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// A JSON string literal of the (repaired) text.
std::string json_string(std::string_view text);

}  // namespace veltrano::platform::services
