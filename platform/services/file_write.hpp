#pragma once
// Writing a whole file atomically: the path always holds either its old or its whole new content.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace veltrano::platform::services {

// Writes `contents` to `path` so that the path always holds either the old or the whole new
// content: a temporary file beside it, flushed to disk, then renamed over it. A link is followed
// (the file it points to is replaced). Answers the error text, empty on success.
std::string write_atomically(const std::string& path, std::string_view contents);

// A write that replaces one known file and keeps it locked. When `expect`, the new content takes
// the place of `name` only while that name still leads to the file `dev`/`ino`: the two are
// exchanged in one step and the one taken out is checked (where the file system cannot exchange,
// the name is checked just before the rename). Otherwise nothing is replaced and `moved` tells
// so. The new file is locked (an exclusive `flock`) before it has its name: `locked` is the
// descriptor that holds it, -1 where no lock could be had.
struct Replacement {
    bool expect = false;
    dev_t dev = 0;
    ino_t ino = 0;
    bool moved = false;
    int locked = -1;
};

// The same for the file `name` in the open folder `dfd`, wherever that folder is now (a renamed
// folder is written all the same); `shown` is the path the error texts name.
std::string write_atomically_in(int dfd, const std::string& name, std::string_view contents, const std::string& shown,
                                Replacement* replacing = nullptr);

}  // namespace veltrano::platform::services
