#pragma once
// The claim on a project file: a project file is open in one running program at a time. The
// claim is an exclusive `flock` on a lock file beside the project file (".<name>.lock"), which the
// system lets go when the program ends, however it ends.

#include <sys/types.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrano::platform::services {

class ProjectClaims {
public:
    enum class Answer { Held, Taken, Impossible };

    ProjectClaims() = default;
    ProjectClaims(const ProjectClaims&) = delete;
    ProjectClaims& operator=(const ProjectClaims&) = delete;
    // Lets go of every claim still held.
    ~ProjectClaims();

    // The lock file of a project file: beside the file its path really leads to.
    static std::optional<std::string> lock_path(const std::string& project);
    // Claims `project` through its lock file `lock` for the page of `window`: Held when this
    // program holds the claim now, Taken when another running program holds it, Impossible where
    // no claim can be made (a folder this program may not write, a file system without locks).
    Answer claim(const std::string& project, const std::string& lock, const std::string& window);
    void release(const std::string& project, const std::optional<std::string>& lock, const std::string& window);
    // The page of that window is gone: its claims are released, as its end of the program would.
    void page_lost(std::string_view window);

private:
    // A project file this program has open: a lock held on a file beside it, which the system
    // lets go when the program ends, however it ends. Counted, since one program may claim the
    // file it already has while it moves between projects. Found by its lock file's identity, so
    // that a folder renamed meanwhile leads to it by the new path as well; the lock path it was
    // taken on and the project paths it was claimed by are remembered for the release by a path
    // that leads elsewhere now (or nowhere).
    struct Claim {
        int fd = -1;
        int count = 0;
        std::string lock;                // the lock file's path when it was taken
        std::vector<std::string> paths;  // one per claim not yet released, as the caller gave it
        // Of `count`, the claims each window's page made and has not released.
        std::map<std::string, int, std::less<>> by_window;
    };
    using FileId = std::pair<dev_t, ino_t>;
    // Lets go of the lock: its file goes while still locked (where it is still known to be), so no
    // one takes a file on its way out.
    static void let_go(const FileId& id, const Claim& claim, const std::string& at);

    std::mutex mutex_;
    std::map<FileId, Claim> claims_;  // by the lock file's device and inode
};

}  // namespace veltrano::platform::services
