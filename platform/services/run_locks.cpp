// Run folder locks, and the fs commands that offer them to the pages.

#include "platform/services/run_locks.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/services/fs_service.hpp"
#include "platform/services/lexical_paths.hpp"

namespace veltrano::platform::services {

namespace {

std::string lock_file(const std::string& folder) { return paths::join({folder, kRunLockFile}); }

// Opens the lock file of `folder` read-only (enough for a lock, and it serves in a folder a crash
// left it in), never through a link, never blocking on a FIFO; creates it when `create`.
int open_lock(const std::string& folder, bool create) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0);
    const int fd = ::open(lock_file(folder).c_str(), flags, 0644);
    if (fd < 0) return -1;
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

}  // namespace

bool names_file(const std::string& path, dev_t dev, ino_t ino) {
    struct stat now {};
    return ::lstat(path.c_str(), &now) == 0 && now.st_dev == dev && now.st_ino == ino;
}

RunLocks::~RunLocks() {
    const std::lock_guard<std::mutex> hold(mutex_);
    for (const auto& [folder, h] : held_) let_go(folder, h);
}

// Its lock file goes first, while still locked, unless the folder has gone or holds another file
// by that name.
void RunLocks::let_go(const std::string& folder, const Held& h) {
    if (names_file(lock_file(folder), h.dev, h.ino)) ::unlink(lock_file(folder).c_str());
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
    // A holder removes the lock file while it still holds it; a lock taken on a file removed
    // meanwhile is taken again on the one there now.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = open_lock(folder, true);
        if (fd < 0) return Answer::Impossible;
        struct stat st {};
        ::fstat(fd, &st);
        if (holds_inode(st.st_dev, st.st_ino)) {  // the same folder by another path
            ::close(fd);
            return Answer::Taken;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            return err == EWOULDBLOCK ? Answer::Taken : Answer::Impossible;
        }
        if (names_file(lock_file(folder), st.st_dev, st.st_ino)) {
            held_[folder] = Held{fd, st.st_dev, st.st_ino, window};
            return Answer::Held;
        }
        ::close(fd);
    }
    return Answer::Impossible;
}

void RunLocks::unlock(const std::string& folder) {
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto it = held_.find(folder);
    if (it == held_.end()) return;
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
        run_locks_.unlock(folder(app, c, a));
        r(Reply::null());
    });
    on("run_folder_locked", [this, folder](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const auto answer = run_locks_.locked(folder(app, c, a));
        r(Reply::json(answer ? (*answer ? "true" : "false") : "null"));
    });
}

}  // namespace veltrano::platform::services
