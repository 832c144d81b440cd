#include "platform/services/file_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/services/lock_file.hpp"
#include "platform/services/name_stem.hpp"

namespace veltrano::platform::services {

namespace fsys = std::filesystem;

namespace {

std::string errno_text(int err) { return std::strerror(err); }

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process that wrote `name` when it is a temporary file of a write of `filename`, else 0.
pid_t temporary_owner(std::string_view name, const std::string& filename) {
    const std::string prefix = "." + name_stem(filename) + ".";
    constexpr std::string_view suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) return 0;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const auto dash = middle.find('-');
    if (dash == std::string_view::npos || !all_digits(middle.substr(0, dash)) || !all_digits(middle.substr(dash + 1)))
        return 0;
    long long pid = 0;
    for (const char c : middle.substr(0, dash)) {
        pid = pid * 10 + (c - '0');
        if (pid > 0x7fffffff) return 0;  // no process has such an id
    }
    return static_cast<pid_t>(pid);
}

// A save killed between creating its temporary file and the rename leaves that file behind. The
// next write of the same file removes such leftovers: regular files of that name only, and only
// those of a process that has ended; a live process's file may be its save under way.
void remove_leftovers(int dfd, const std::string& filename) {
    const int listed = ::openat(dfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* d = ::fdopendir(listed);
    if (!d) {
        ::close(listed);
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        const pid_t owner = temporary_owner(name, filename);
        if (owner <= 0 || owner == ::getpid()) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(dfd, name.c_str(), 0);
    }
    ::closedir(d);
}

// A file that a write took out while giving another one back its name, so that its own name is
// taken: it goes to the first free name "<stem> (<n>)<extension>" beside that name, and the log
// says where. Where no such name is free it stays where it is, and the log says that too.
void keep_aside(int dfd, const std::string& tmp, const std::string& name, const std::string& shown) {
    const auto dot = name.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0;
    std::string stem = has_extension ? name.substr(0, dot) : name;
    const std::string extension = has_extension ? name.substr(dot) : std::string{};
    const long most = ::fpathconf(dfd, _PC_NAME_MAX);
    if (most > 0 && stem.size() + extension.size() + 8 > static_cast<std::size_t>(most)) stem = name_stem(stem);
    const std::string folder = fsys::path(shown).parent_path().string();
    for (int n = 1; n <= 1000; ++n) {
        const std::string free = stem + " (" + std::to_string(n) + ")" + extension;
        if (::renameat2(dfd, tmp.c_str(), dfd, free.c_str(), RENAME_NOREPLACE) == 0) {
            std::fprintf(stderr,
                         "veltrano: saving %s took out a file put under that name meanwhile, and another file has "
                         "that name again: the file taken out is kept as %s\n",
                         shown.c_str(), (fsys::path(folder) / free).c_str());
            return;
        }
        if (errno != EEXIST) break;
    }
    std::fprintf(stderr,
                 "veltrano: saving %s took out a file put under that name meanwhile, and another file has that "
                 "name again; no name beside it is free, so the file taken out is kept as %s\n",
                 shown.c_str(), (fsys::path(folder) / tmp).c_str());
}

}  // namespace

std::string write_atomically(const std::string& path, std::string_view contents) {
    std::string target = path;
    // Replace the file a symbolic link points to, not the link.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const auto real = fsys::weakly_canonical(path, ec);
        if (!ec) target = real.string();
    }
    const fsys::path tp(target);
    const std::string dir = tp.has_parent_path() ? tp.parent_path().string() : ".";
    const int dfd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return "failed to write " + path + ": " + errno_text(errno);
    std::string err = write_atomically_in(dfd, tp.filename().string(), contents, path);
    ::close(dfd);
    return err;
}

std::string write_atomically_in(int dfd, const std::string& name, std::string_view contents, const std::string& shown,
                                Replacement* replacing) {
    bool had_mode = false;
    mode_t mode = 0;
    struct stat st {};
    if (::fstatat(dfd, name.c_str(), &st, 0) == 0) {
        if (S_ISDIR(st.st_mode)) return "failed to write " + shown + ": " + errno_text(EISDIR);
        had_mode = true;
        mode = st.st_mode & 07777;
    }
    // A name longer than the folder's file system takes: said so before anything is written.
    if (const long most = ::fpathconf(dfd, _PC_NAME_MAX); most > 0 && name.size() > static_cast<std::size_t>(most))
        return "failed to write " + shown + ": " + errno_text(ENAMETOOLONG) + " (the name has " +
               std::to_string(name.size()) + " bytes; the folder takes names of at most " + std::to_string(most) + ")";
    remove_leftovers(dfd, name);
    auto [fd, tmp] = make_temporary(dfd, name, O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return "failed to write " + shown + ": " + errno_text(errno);
    const auto let_go = [&] {
        if (replacing && replacing->locked >= 0) ::close(replacing->locked);
        if (replacing) replacing->locked = -1;
    };
    auto fail = [&](int err) {
        if (fd >= 0) ::close(fd);
        ::unlinkat(dfd, tmp.c_str(), 0);
        let_go();
        return "failed to write " + shown + ": " + errno_text(err);
    };
    struct stat made {};  // the file this write makes
    // The name leads to another file now (or to none): nothing is replaced. The temporary name is
    // removed only while it holds the file this write made; another file that an exchange left
    // there (its own name taken meanwhile) gets that name back where it is free, else a free
    // name of its own beside it: never the temporary name, which a later write clears away.
    const auto moved = [&] {
        if (names_file_in(dfd, tmp, made.st_dev, made.st_ino)) ::unlinkat(dfd, tmp.c_str(), 0);
        else if (::renameat2(dfd, tmp.c_str(), dfd, name.c_str(), RENAME_NOREPLACE) != 0 && errno == EEXIST)
            keep_aside(dfd, tmp, name, shown);
        let_go();
        replacing->moved = true;
        return "failed to write " + shown + ": the file at this path now is another one, so it was not written";
    };
    const auto is_expected = [&](const std::string& at) { return names_file_in(dfd, at, replacing->dev, replacing->ino); };
    if (::fstat(fd, &made) != 0) return fail(errno);
    if (had_mode && ::fchmod(fd, mode) != 0) return fail(errno);
    const char* p = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(errno);
    if (replacing) {
        // Locked before it has its name, so that no one else takes the new file in between.
        replacing->locked = ::openat(dfd, tmp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (replacing->locked >= 0 && ::flock(replacing->locked, LOCK_EX | LOCK_NB) != 0) let_go();
    }
    if (replacing && replacing->expect) {
        if (::renameat2(dfd, tmp.c_str(), dfd, name.c_str(), RENAME_EXCHANGE) == 0) {
            // The file taken out must be the one replaced; another one that has taken the name
            // gets it back.
            if (!is_expected(tmp)) {
                ::renameat2(dfd, tmp.c_str(), dfd, name.c_str(), RENAME_EXCHANGE);
                return moved();
            }
            ::unlinkat(dfd, tmp.c_str(), 0);
        } else if (errno == ENOENT) {
            return moved();
        } else if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot exchange: the name is checked just before the rename.
            if (!is_expected(name)) return moved();
            if (::renameat(dfd, tmp.c_str(), dfd, name.c_str()) != 0) return fail(errno);
        } else {
            return fail(errno);
        }
    } else if (::renameat(dfd, tmp.c_str(), dfd, name.c_str()) != 0) {
        return fail(errno);
    }
    // Make the rename itself durable; a failure here leaves the new content in place.
    if (const int sync = ::openat(dfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); sync >= 0) {
        ::fsync(sync);
        ::close(sync);
    }
    return {};
}

}  // namespace veltrano::platform::services
