#include "platform/services/lock_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/services/name_stem.hpp"

namespace veltrano::platform::services {

int open_lock_file(const std::string& path, bool create) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return -1;
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool names_file(const std::string& path, dev_t dev, ino_t ino) {
    struct stat now {};
    return ::lstat(path.c_str(), &now) == 0 && now.st_dev == dev && now.st_ino == ino;
}

bool names_file_in(int dfd, const std::string& name, dev_t dev, ino_t ino) {
    struct stat now {};
    return ::fstatat(dfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == dev && now.st_ino == ino;
}

std::string path_now(int fd) {
    struct stat held {};
    if (::fstat(fd, &held) != 0 || held.st_nlink == 0) return {};  // removed
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link.c_str(), path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size() || path[0] != '/') return {};
    path.resize(static_cast<std::size_t>(n));
    // The system's answer is checked: the path must lead to the very file (not through a link).
    if (!names_file(path, held.st_dev, held.st_ino)) return {};
    return path;
}

LockAttempt lock_exclusive(const std::string& path, const std::function<int()>& open,
                           const std::function<bool(dev_t, ino_t)>& held) {
    using Outcome = LockAttempt::Outcome;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = open();
        if (fd < 0) return {Outcome::Impossible};
        struct stat st {};
        ::fstat(fd, &st);
        if (held(st.st_dev, st.st_ino)) {
            ::close(fd);  // a second description of a file locked through the first: the lock stays
            return {Outcome::Known, -1, st.st_dev, st.st_ino};
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            return {err == EWOULDBLOCK ? Outcome::Taken : Outcome::Impossible};
        }
        if (names_file(path, st.st_dev, st.st_ino)) return {Outcome::Locked, fd, st.st_dev, st.st_ino};
        ::close(fd);  // its holder removed it before letting go: try the one there now
    }
    return {Outcome::Impossible};
}

LockAttempt replace_lock_file(int dfd, const std::string& name, dev_t dev, ino_t ino) {
    using Outcome = LockAttempt::Outcome;
    const auto [fd, tmp] = make_temporary(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return {Outcome::Impossible};
    struct stat mine {};
    if (::fstat(fd, &mine) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::unlinkat(dfd, tmp.c_str(), 0);
        ::close(fd);
        return {Outcome::Impossible};
    }
    const auto give_up = [&](Outcome outcome) {
        if (names_file_in(dfd, tmp, mine.st_dev, mine.st_ino)) ::unlinkat(dfd, tmp.c_str(), 0);
        ::close(fd);
        return LockAttempt{outcome};
    };
    const auto placed = [&] { return LockAttempt{Outcome::Locked, fd, mine.st_dev, mine.st_ino}; };
    if (::renameat2(dfd, tmp.c_str(), dfd, name.c_str(), RENAME_EXCHANGE) != 0) {
        const int err = errno;
        // The old one has gone meanwhile (its holder let go): the new one takes the free name.
        if (err == ENOENT && ::renameat2(dfd, tmp.c_str(), dfd, name.c_str(), RENAME_NOREPLACE) == 0) return placed();
        return give_up(err == EINVAL || err == ENOSYS ? Outcome::Impossible : Outcome::Taken);
    }
    if (names_file_in(dfd, tmp, dev, ino)) {
        ::unlinkat(dfd, tmp.c_str(), 0);
        return placed();
    }
    // Another lock file had taken the name meanwhile: it gets it back.
    if (::renameat2(dfd, tmp.c_str(), dfd, name.c_str(), RENAME_EXCHANGE) != 0 && names_file_in(dfd, name, mine.st_dev, mine.st_ino))
        return placed();  // that one has gone since: the name is this one's
    return give_up(Outcome::Taken);
}

}  // namespace veltrano::platform::services
