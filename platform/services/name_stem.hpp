#pragma once
// What names a file in the names of the files kept beside it (a write's temporary file, a
// project's lock file).

#include <sys/types.h>

#include <string>

namespace veltrano::platform::services {

// What names the file `filename` in the names of its temporary and lock files: the name itself
// while it is short, else its start (whole characters) and a hash of all of it, so that those
// names stay short whatever the file's name, and still differ between files.
std::string name_stem(const std::string& filename);

// A new file beside `filename` in the open folder `dfd`, under a hidden name of this process's
// (".<stem>.<pid>-<n>.tmp"), opened with `flags` and O_CREAT | O_EXCL; `fd` is -1, with errno
// set, where none could be made.
struct Temporary {
    int fd = -1;
    std::string name;
};
Temporary make_temporary(int dfd, const std::string& filename, int flags, mode_t mode);

}  // namespace veltrano::platform::services
