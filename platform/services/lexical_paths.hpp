#pragma once
// Lexical path operations on "/" paths (no file system access).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrano::platform::services::paths {

bool is_absolute(std::string_view p);
// Collapses "//", "." and ".." (never above the root); "" and "." become ".".
std::string normalize(std::string_view p);
// Joins parts as the platform does: an absolute part starts over; empty parts are skipped.
std::string join(const std::vector<std::string>& parts);
// Parent folder; absent for "/" and "". A bare name's parent is ".".
std::optional<std::string> dirname(std::string_view p);
// Last component without trailing "/", with `ext` taken off its end when it ends so (and is
// longer); absent for "/" and "".
std::optional<std::string> basename(std::string_view p, std::string_view ext = {});
// Extension of the last component without its dot; absent when it has none (".vtcache" has none).
std::optional<std::string> extname(std::string_view p);
// The file a save dialog's answer names: `p` as it is when its last component ends with ".<ext>",
// with that ending in the case of `ext` when it has it in another case ("Plate.VTPROJ"), else
// with ".<ext>" added, whatever other dot the name holds ("Block 2.5mm"). `ext` may be given with
// or without its dot; a wildcard ext ("*", "") adds nothing.
std::string with_extension(std::string_view p, std::string_view ext);

}  // namespace veltrano::platform::services::paths
