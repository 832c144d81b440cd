#pragma once
// The locks on the run folders this program writes: an exclusive `flock` on the file ".vtlock"
// inside each folder, held for the whole life of the run and let go when the run ends or the
// program does, however it ends (the system drops a dead process's locks). Another running
// program that reaches the same folder by any path (a copy of the project, a link) finds it
// locked.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace veltrano::platform::services {

inline constexpr const char* kRunLockFile = ".vtlock";

class RunLocks {
public:
    enum class Answer { Held, Taken, Impossible };

    RunLocks() = default;
    RunLocks(const RunLocks&) = delete;
    RunLocks& operator=(const RunLocks&) = delete;
    ~RunLocks();

    // Locks the existing folder `folder` for this program: Held when it holds the lock now, Taken
    // when a running program (this one too) holds it, Impossible where no lock can be made (no
    // such folder, a link, a folder this program may not write, a file system without locks).
    Answer lock(const std::string& folder, const std::string& window = {});
    // Lets go of the lock that the page of `window` took on `folder`, by whatever path it leads
    // there now (nothing held: nothing happens). Its lock file goes first, while still locked,
    // from wherever the folder is now, unless it has gone or another file stands in its place.
    void unlock(const std::string& folder, std::string_view window = {});
    // Whether a running program (this one too) holds the lock of `folder`, without taking it:
    // nullopt when that cannot be told.
    std::optional<bool> locked(const std::string& folder);
    // Lets go of every lock that the page of `window` took (its web process has ended).
    void page_lost(std::string_view window);

private:
    struct Held {
        int fd = -1;
        dev_t dev = 0;
        ino_t ino = 0;
        std::string window;  // whose page took it
    };
    void let_go(const std::string& folder, const Held& h);
    bool holds_inode(dev_t dev, ino_t ino) const;

    std::mutex mutex_;
    std::map<std::string, Held> held_;  // by folder, as the page named it
};

}  // namespace veltrano::platform::services
