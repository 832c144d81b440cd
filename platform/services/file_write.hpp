#pragma once
// Writing a whole file atomically: the path always holds either its old or its whole new content.

#include <string>
#include <string_view>

namespace veltrano::platform::services {

// Writes `contents` to `path` so that the path always holds either the old or the whole new
// content: a temporary file beside it, flushed to disk, then renamed over it. A link is followed
// (the file it points to is replaced). Answers the error text, empty on success.
std::string write_atomically(const std::string& path, std::string_view contents);

// The same for the file `name` in the open folder `dfd`, wherever that folder is now (a renamed
// folder is written all the same); `shown` is the path the error texts name.
std::string write_atomically_in(int dfd, const std::string& name, std::string_view contents, const std::string& shown);

}  // namespace veltrano::platform::services
