#pragma once
// The claim on a project file: a project file is open in one running program at a time. The
// claim is an exclusive `flock` on a lock file beside the project file (".<name>.lock"), which the
// system lets go when the program ends, however it ends, and one on the project file itself, which
// goes with the file whatever name it is given (each save locks the new file before it takes the
// file's name).

#include <sys/types.h>

#include <functional>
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
    // Takes back one claim that the page of `window` made (one another window made stays).
    void release(const std::string& project, const std::optional<std::string>& lock, const std::string& window);

    // Where the project file that this program claimed by `project` is now. A claim follows its
    // file's folder by identity: renamed, it leads to the file by the new path, never to another
    // file that has taken the old one.
    struct Whereabouts {
        enum class Kind {
            Unclaimed,  // no claim is known by that path: the path is all there is
            Here,       // the path still leads to it
            Moved,      // its folder has been renamed or moved: `path` is where it is now
            Lost,       // its folder is gone, or out of reach
        };
        Kind kind = Kind::Unclaimed;
        std::string path;
        bool left = false;  // Lost: the folder is there, but the file is no longer in it
    };
    Whereabouts where(const std::string& project, const std::optional<std::string>& lock);
    // Why a Lost file cannot be written (`left`: its folder is there, the file is not in it).
    static std::string lost_text(bool left = false);
    // Why a file that kept moving while it was written was not written.
    static std::string moving_text();
    // Writes the project file claimed by `project` atomically where it is now (a file not claimed:
    // at `project`); `written` is then that path. Answers the error text, empty on success.
    // `allowed` tells a path the scopes let it write. The file is written by its folder and found
    // by its identity, so a rename after it was found (even while `allowed` is asked) never leads
    // the write into another file: it goes where the file is then, or nowhere.
    std::string write(const std::string& project, const std::optional<std::string>& lock, std::string_view contents,
                      const std::function<bool(const std::string&)>& allowed, std::string& written);
    // The page of that window is gone: its claims are released, as its end of the program would.
    void page_lost(std::string_view window);

private:
    // A project file this program has open: a lock held on a file beside it, which the system
    // lets go when the program ends, however it ends. Counted, since one program may claim the
    // file it already has while it moves between projects. Found by its lock file's identity, so
    // that a folder renamed meanwhile leads to it by the new path as well; the lock path it was
    // taken on and the project paths it was claimed by are remembered for the release by a path
    // that leads elsewhere now (or nowhere).
    using FileId = std::pair<dev_t, ino_t>;
    struct Claim {
        int fd = -1;
        int count = 0;
        int folder = -1;                 // the project file's folder, open (O_PATH) to follow it
        std::string name;                // the project file's name in it (the one it has now)
        int file = -1;                   // the project file itself, open and locked; -1 while none is
        FileId file_id{};                // its identity
        bool detached = false;           // its file has left the lock file's name, which is let go
        std::string lock;                // the lock file's path when it was taken
        std::vector<std::string> paths;  // one per claim not yet released, as the caller gave it
        std::vector<std::string> moved_to;  // the paths it was found at after its folder moved
        // Of `count`, the claims each window's page made and has not released.
        std::map<std::string, int, std::less<>> by_window;
    };
    // The claim `project` leads to now, by its lock file's identity (`at`: its lock path then), or
    // by the project file's; else the one claimed by that path or taken on its lock path. For a
    // release a claim whose file has left that path goes first.
    std::map<FileId, Claim>::iterator find(const std::string& project, const std::optional<std::string>& lock,
                                           std::string& at, bool releasing = false);
    Whereabouts where_locked(const std::string& project, const std::optional<std::string>& lock, Claim** found,
                             std::string* name);
    // Locks the project file at the claim's name where the claim holds none yet, and marks the
    // claim's lock file once it holds it. Answers false when another running program holds that
    // file; `own` is set when another claim of this program holds it (the file claimed by another
    // name).
    bool lock_project_file(Claim& c, std::map<FileId, Claim>::iterator* own);
    // The claim that holds the project file `id` open and locked; end() where none does.
    std::map<FileId, Claim>::iterator holding(const FileId& id);
    // The claim's project file's name in its folder now, found by its identity; none when it is
    // no longer there. A file that has left the lock file's name lets go of that name.
    std::optional<std::string> follow(const FileId& id, Claim& c);
    // Another program holds the lock of the name: its claim of that name has ended where its lock
    // file is marked (its claim holds its own project file locked) and the file under the name
    // now, if any, is locked by no one. This claim then takes that file and the name (a new lock
    // file in place of the one left behind); else Taken.
    Answer claim_left_name(const std::string& project, const std::string& lock, const std::string& window);
    // Marks the claim's lock file while the claim holds its project file locked (the mark: the
    // lock file is not empty), and clears the mark while it holds none.
    static void mark(const Claim& c);
    // A new claim of `project` by `window` through the lock file `lock`, counted once.
    static Claim first_claim(const std::string& project, const std::string& lock, const std::string& window);
    // One more claim of a file held already.
    static void claim_again(Claim& c, const std::string& project, const std::string& window);
    // Lets go of the lock: its file goes while still locked (where it is still known to be), so no
    // one takes a file on its way out.
    static void let_go(const FileId& id, const Claim& claim, const std::string& at);

    std::mutex mutex_;
    std::map<FileId, Claim> claims_;  // by the lock file's device and inode
};

}  // namespace veltrano::platform::services
