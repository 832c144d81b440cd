#pragma once
// Lock files: an exclusive `flock` on a file, which the system lets go when the program ends,
// however it ends. The project claim (project_claim.*) and the run folder locks (run_locks.*)
// are both made of them. The lock file stays while it is locked; its holder removes it while it
// still holds the lock, so no one takes a file on its way out.

#include <sys/types.h>

#include <functional>
#include <string>

namespace veltrano::platform::services {

// Opens the lock file `path` read-only (enough for a lock, so a lock file left by a crash in a
// folder this program may not write still serves), never through a link, never blocking on a
// FIFO; creates it when `create`. -1 where it cannot (errno says why; EINVAL: not a regular file).
int open_lock_file(const std::string& path, bool create);

// Whether `path` (never through a link) names the file `dev`/`ino` now: a lock file is removed, or
// trusted after its lock was taken, only while its path still leads to it.
bool names_file(const std::string& path, dev_t dev, ino_t ino);
// The same for the entry `name` of the open folder `dfd`, wherever that folder is now.
bool names_file_in(int dfd, const std::string& name, dev_t dev, ino_t ino);

// Where the file open as `fd` is now (a folder renamed since leads there by its new path): a path
// checked to name that very file, empty when it has no name any more or none this program sees.
std::string path_now(int fd);

struct LockAttempt {
    enum class Outcome {
        Locked,      // `fd` holds the lock, and the path names its file
        Known,       // this program holds that file's lock already; nothing more is held
        Taken,       // another holder has it
        Impossible,  // no lock can be had here (no file, a link, a file system without locks)
    };
    Outcome outcome = Outcome::Impossible;
    int fd = -1;    // Locked: the descriptor that holds the lock
    dev_t dev = 0;  // Locked, Known: the lock file's identity
    ino_t ino = 0;
};

// Takes the exclusive lock of the lock file at `path`, opened by `open` (open_lock_file, or a
// check before it; -1 where it cannot be opened). `held` tells a file this program holds the lock
// of already, by its identity, whatever path led to it. A lock taken on a file that has been
// removed meanwhile (its holder let go) is taken again on the one there now.
LockAttempt lock_exclusive(const std::string& path, const std::function<int()>& open,
                           const std::function<bool(dev_t, ino_t)>& held);

// Puts a new lock file in place of the entry `name` of the open folder `dfd` while that entry is
// still the lock file `dev`/`ino` (one whose holder's claim has ended, though it holds the lock):
// the new file is locked before it has the name, the two are exchanged in one step and the one
// taken out is checked (removed when it is that file, else given back). Locked, or Taken where
// the name is another lock file's by then, or Impossible where no exchange can be made.
LockAttempt replace_lock_file(int dfd, const std::string& name, dev_t dev, ino_t ino);

}  // namespace veltrano::platform::services
