#pragma once
// What names a file in the names of the files kept beside it (a write's temporary file, a
// project's lock file).

#include <string>

namespace veltrano::platform::services {

// What names the file `filename` in the names of its temporary and lock files: the name itself
// while it is short, else its start (whole characters) and a hash of all of it, so that those
// names stay short whatever the file's name, and still differ between files.
std::string name_stem(const std::string& filename);

}  // namespace veltrano::platform::services
