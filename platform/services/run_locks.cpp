// Run folder locks, and the fs commands that offer them to the pages.

#include "platform/services/run_locks.hpp"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/services/fs_service.hpp"
#include "platform/services/lexical_paths.hpp"
#include "platform/services/lock_file.hpp"

namespace veltrano::platform::services {

namespace {

std::string lock_file(const std::string& folder) { return paths::join({folder, kRunLockFile}); }

// Opens the lock file of the folder `folder` (never a link to one) as open_lock_file does.
int open_lock(const std::string& folder, bool create) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    return open_lock_file(lock_file(folder), create);
}

}  // namespace

RunLocks::~RunLocks() {
    const std::lock_guard<std::mutex> hold(mutex_);
    for (const auto& [folder, h] : held_) let_go(folder, h);
}

// Its lock file goes first, while still locked, unless the folder has gone or holds another file
// by that name.
void RunLocks::let_go(const std::string& folder, const Held& h) {
    // Where the folder has been moved since, the lock file goes from there.
    std::string at = lock_file(folder);
    if (!names_file(at, h.dev, h.ino)) at = path_now(h.fd);
    if (!at.empty()) ::unlink(at.c_str());
    ::close(h.fd);
}

void RunLocks::page_lost(std::string_view window) {
    const std::lock_guard<std::mutex> hold(mutex_);
    for (auto it = held_.begin(); it != held_.end();) {
        if (it->second.window != window) {
            ++it;
            continue;
        }
        let_go(it->first, it->second);
        it = held_.erase(it);
    }
}

bool RunLocks::holds_inode(dev_t dev, ino_t ino) const {
    for (const auto& [folder, h] : held_)
        if (h.dev == dev && h.ino == ino) return true;
    return false;
}

RunLocks::Answer RunLocks::lock(const std::string& folder, const std::string& window) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (held_.contains(folder)) return Answer::Taken;
    const LockAttempt a = lock_exclusive(
        lock_file(folder), [&] { return open_lock(folder, true); },
        [this](dev_t dev, ino_t ino) { return holds_inode(dev, ino); });
    switch (a.outcome) {
        case LockAttempt::Outcome::Locked:
            held_[folder] = Held{a.fd, a.dev, a.ino, window};
            return Answer::Held;
        case LockAttempt::Outcome::Known: return Answer::Taken;  // the same folder by another path
        case LockAttempt::Outcome::Taken: return Answer::Taken;
        case LockAttempt::Outcome::Impossible: return Answer::Impossible;
    }
    return Answer::Impossible;
}

// The lock the folder's lock file is now, by its identity (the same folder by another path); else
// the one taken by that very path (the folder has moved or gone since). Only the window whose page
// took a lock lets go of it.
void RunLocks::unlock(const std::string& folder, std::string_view window) {
    const std::lock_guard<std::mutex> hold(mutex_);
    auto it = held_.end();
    struct stat st {};
    if (::lstat(lock_file(folder).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        it = std::find_if(held_.begin(), held_.end(),
                          [&](const auto& e) { return e.second.dev == st.st_dev && e.second.ino == st.st_ino; });
    if (it == held_.end()) it = held_.find(folder);
    if (it == held_.end() || it->second.window != window) return;
    let_go(it->first, it->second);
    held_.erase(it);
}

std::optional<bool> RunLocks::locked(const std::string& folder) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (held_.contains(folder)) return true;
    const int fd = open_lock(folder, false);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;  // no folder, or no lock file in it
        return std::nullopt;
    }
    struct stat st {};
    ::fstat(fd, &st);
    if (holds_inode(st.st_dev, st.st_ino)) {
        ::close(fd);
        return true;
    }
    // A shared lock is refused while anyone holds the exclusive one; taken, it goes at once.
    std::optional<bool> answer;
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        answer = false;
    } else if (errno == EWOULDBLOCK) {
        answer = true;
    }
    ::close(fd);
    return answer;
}

// The run folder commands of the fs group. The scopes hold for the folder and its lock file.
void FsService::add_run_lock_commands() {
    const auto folder = [this](AppHandle& app, const ServiceCall& c, const Json& a) {
        const std::string p = checked_path(app, c, a);
        if (!in_scope(app, c, lock_file(p))) throw ArgError("forbidden path: " + lock_file(p));
        return p;
    };
    on("lock_run_folder", [this, folder](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        switch (run_locks_.lock(folder(app, c, a), c.window_label)) {
            case RunLocks::Answer::Held: return r(Reply::json("true"));
            case RunLocks::Answer::Taken: return r(Reply::json("false"));
            case RunLocks::Answer::Impossible: return r(Reply::json("null"));
        }
    });
    on("unlock_run_folder", [this, folder](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        run_locks_.unlock(folder(app, c, a), c.window_label);
        r(Reply::null());
    });
    on("run_folder_locked", [this, folder](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const auto answer = run_locks_.locked(folder(app, c, a));
        r(Reply::json(answer ? (*answer ? "true" : "false") : "null"));
    });
}

}  // namespace veltrano::platform::services
