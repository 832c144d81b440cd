// The claim on a project file, and the fs commands that offer it to the pages.

#include "platform/services/project_claim.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/services/file_write.hpp"
#include "platform/services/fs_service.hpp"
#include "platform/services/lexical_paths.hpp"
#include "platform/services/lock_file.hpp"
#include "platform/services/name_stem.hpp"
#include "platform/services/utf8_repair.hpp"

namespace veltrano::platform::services {

namespace {

// The project file's name as its lock was made for: the name of the file its path leads to.
std::string real_name(const std::string& project) {
    if (char* resolved = ::realpath(project.c_str(), nullptr)) {
        const auto name = paths::basename(resolved);
        std::free(resolved);
        if (name) return *name;
    }
    return paths::basename(project).value_or(std::string{});
}

bool same_file(const struct stat& st, dev_t dev, ino_t ino) { return st.st_dev == dev && st.st_ino == ino; }

// The name of a regular file `dev`/`ino` in the folder `dfd`: `hint` while it names it, else the
// first entry that does. None when the file is no longer in that folder.
std::optional<std::string> name_in(int dfd, dev_t dev, ino_t ino, const std::string& hint) {
    struct stat st {};
    if (::fstatat(dfd, hint.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && same_file(st, dev, ino))
        return hint;
    const int listed = ::openat(dfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return std::nullopt;
    DIR* d = ::fdopendir(listed);
    if (!d) {
        ::close(listed);
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_ino != ino) continue;
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && same_file(st, dev, ino)) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

}  // namespace

ProjectClaims::~ProjectClaims() {
    const std::lock_guard<std::mutex> hold(mutex_);
    for (const auto& [id, claim] : claims_) let_go(id, claim, {});
}

std::optional<std::string> ProjectClaims::lock_path(const std::string& project) {
    std::string real;
    if (char* resolved = ::realpath(project.c_str(), nullptr)) {
        real = resolved;
        std::free(resolved);
    } else {
        // Not there yet (a save onto a new name): beside it in its folder.
        const auto dir = paths::dirname(project);
        const auto name = paths::basename(project);
        if (!dir || !name) return std::nullopt;
        char* folder = ::realpath(dir->c_str(), nullptr);
        if (!folder) return std::nullopt;
        real = paths::join({folder, *name});
        std::free(folder);
    }
    const auto dir = paths::dirname(real);
    const auto name = paths::basename(real);
    if (!dir || !name) return std::nullopt;
    // The lock's name stays within what the folder takes (NAME_MAX) for any name it took.
    std::string lock = "." + *name + ".lock";
    if (lock.size() > NAME_MAX) lock = "." + name_stem(*name) + ".lock";
    return paths::join({*dir, lock});
}

// A lock file this program holds already is known by its identity, whatever path led to it.
ProjectClaims::Answer ProjectClaims::claim(const std::string& project, const std::string& lock,
                                            const std::string& window) {
    const std::lock_guard<std::mutex> hold(mutex_);
    // A claimed file that has left the name this lock file is for (renamed, or another file put in
    // its place) lets go of that name first, so that the file there now is claimed on its own.
    if (struct stat st {}; ::lstat(lock.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        if (const auto it = claims_.find(FileId{st.st_dev, st.st_ino}); it != claims_.end() && it->second.file >= 0)
            follow(it->first, it->second);
    const LockAttempt a = lock_exclusive(
        lock, [&] { return open_lock_file(lock, true); },
        [this](dev_t dev, ino_t ino) { return claims_.contains(FileId{dev, ino}); });
    switch (a.outcome) {
        case LockAttempt::Outcome::Known: {
            Claim& c = claims_.at(FileId{a.dev, a.ino});
            claim_again(c, project, window);
            lock_project_file(c, nullptr);
            return Answer::Held;
        }
        case LockAttempt::Outcome::Locked: {
            Claim c = first_claim(project, lock, window);
            c.fd = a.fd;
            if (const auto dir = paths::dirname(lock)) c.folder = ::open(dir->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            const FileId id{a.dev, a.ino};
            auto own = claims_.end();
            if (!lock_project_file(c, &own)) {
                let_go(id, c, lock);  // another running program has that file open, by another name
                return Answer::Taken;
            }
            if (own != claims_.end()) {
                // This program has that file open already, by another name: the claim it holds.
                let_go(id, c, lock);
                claim_again(own->second, project, window);
                return Answer::Held;
            }
            mark(c);
            claims_[id] = std::move(c);
            return Answer::Held;
        }
        case LockAttempt::Outcome::Taken: return claim_left_name(project, lock, window);
        case LockAttempt::Outcome::Impossible: return Answer::Impossible;
    }
    return Answer::Impossible;
}

ProjectClaims::Answer ProjectClaims::claim_left_name(const std::string& project, const std::string& lock,
                                                      const std::string& window) {
    const auto dir = paths::dirname(lock);
    const auto lock_name = paths::basename(lock);
    if (!dir || !lock_name) return Answer::Taken;
    struct stat left {};
    if (const int fd = open_lock_file(lock, false); fd >= 0) {
        const bool read = ::fstat(fd, &left) == 0;
        ::close(fd);
        if (!read || left.st_size == 0) return Answer::Taken;  // no mark: its claim may be of a file not written yet
    } else {
        return Answer::Taken;
    }
    Claim c = first_claim(project, lock, window);
    c.folder = ::open(dir->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const auto refuse = [&] {
        if (c.file >= 0) ::close(c.file);
        if (c.folder >= 0) ::close(c.folder);
        return Answer::Taken;
    };
    if (c.folder < 0 || c.name.empty()) return refuse();
    // The file under the name: none, or one that no one holds (the other claim's file is locked).
    if (const int f = ::openat(c.folder, c.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); f >= 0) {
        struct stat st {};
        if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(f);
            return refuse();
        }
        if (const auto own = holding(FileId{st.st_dev, st.st_ino}); own != claims_.end()) {
            // This program has that file open already, by another name: the claim it holds.
            ::close(f);
            refuse();
            claim_again(own->second, project, window);
            return Answer::Held;
        }
        if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
            ::close(f);
            return refuse();
        }
        c.file = f;
        c.file_id = FileId{st.st_dev, st.st_ino};
    } else if (errno != ENOENT) {
        return refuse();
    }
    const LockAttempt a = replace_lock_file(c.folder, *lock_name, left.st_dev, left.st_ino);
    if (a.outcome != LockAttempt::Outcome::Locked) return refuse();
    c.fd = a.fd;
    const FileId id{a.dev, a.ino};
    mark(c);
    claims_[id] = std::move(c);
    return Answer::Held;
}

ProjectClaims::Claim ProjectClaims::first_claim(const std::string& project, const std::string& lock,
                                                const std::string& window) {
    Claim c;
    c.count = 1;
    c.name = real_name(project);
    c.lock = lock;
    c.paths = {project};
    c.by_window = {{window, 1}};
    return c;
}

void ProjectClaims::claim_again(Claim& c, const std::string& project, const std::string& window) {
    ++c.count;
    c.paths.push_back(project);
    ++c.by_window[window];
}

void ProjectClaims::mark(const Claim& c) {
    const auto name = paths::basename(c.lock);
    struct stat held {};
    if (c.detached || c.folder < 0 || !name || ::fstat(c.fd, &held) != 0) return;
    const int w = ::openat(c.folder, name->c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (w < 0) return;  // a lock file this program may not write keeps what it says
    struct stat st {};
    if (::fstat(w, &st) == 0 && S_ISREG(st.st_mode) && same_file(st, held.st_dev, held.st_ino)) {
        constexpr std::string_view kMark = "the project file beside this lock file is held\n";
        if (c.file >= 0 && st.st_size == 0) (void)!::write(w, kMark.data(), kMark.size());
        if (c.file < 0 && st.st_size > 0) (void)!::ftruncate(w, 0);
    }
    ::close(w);
}

std::map<ProjectClaims::FileId, ProjectClaims::Claim>::iterator ProjectClaims::holding(const FileId& id) {
    return std::find_if(claims_.begin(), claims_.end(), [&](const auto& e) { return e.second.file >= 0 && e.second.file_id == id; });
}

bool ProjectClaims::lock_project_file(Claim& c, std::map<FileId, Claim>::iterator* own) {
    if (c.file >= 0 || c.folder < 0 || c.name.empty()) return true;
    const int f = ::openat(c.folder, c.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (f < 0) return true;  // not there yet (a save onto a new name): its first write locks it
    struct stat st {};
    if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(f);
        return true;
    }
    const FileId id{st.st_dev, st.st_ino};
    if (const auto held = holding(id); held != claims_.end()) {
        ::close(f);
        if (own) *own = held;
        return true;
    }
    if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(f);
        return err != EWOULDBLOCK;  // no locks there: the lock file alone holds it
    }
    c.file = f;
    c.file_id = id;
    mark(c);
    return true;
}

std::optional<std::string> ProjectClaims::follow(const FileId& id, Claim& c) {
    if (c.file < 0 || c.folder < 0) return c.name;
    const auto name = name_in(c.folder, c.file_id.first, c.file_id.second, c.name);
    if (name && *name == c.name) return name;
    if (!c.detached) {
        // The lock file's name is for a file that is not this one any more.
        const auto lock = paths::basename(c.lock);
        if (lock && names_file_in(c.folder, *lock, id.first, id.second))
            ::unlinkat(c.folder, lock->c_str(), 0);
        c.detached = true;
    }
    if (name) c.name = *name;
    return name;
}

std::map<ProjectClaims::FileId, ProjectClaims::Claim>::iterator ProjectClaims::find(
    const std::string& project, const std::optional<std::string>& lock, std::string& at, bool releasing) {
    const auto by_path = [&](const Claim& c) {
        return std::find(c.paths.begin(), c.paths.end(), project) != c.paths.end() ||
               std::find(c.moved_to.begin(), c.moved_to.end(), project) != c.moved_to.end();
    };
    // The lock file at that path is another claim's by now (the file there now claimed since).
    if (releasing)
        if (const auto it = std::find_if(claims_.begin(), claims_.end(),
                                         [&](const auto& e) { return e.second.detached && by_path(e.second); });
            it != claims_.end())
            return it;
    auto it = claims_.end();
    if (lock) {
        struct stat st {};
        if (::lstat(lock->c_str(), &st) == 0 && S_ISREG(st.st_mode)) it = claims_.find(FileId{st.st_dev, st.st_ino});
        if (it != claims_.end()) at = *lock;
    }
    if (struct stat st {}; it == claims_.end() && ::stat(project.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        it = holding(FileId{st.st_dev, st.st_ino});
    if (it == claims_.end())
        it = std::find_if(claims_.begin(), claims_.end(), [&](const auto& entry) {
            const Claim& c = entry.second;
            return std::find(c.paths.begin(), c.paths.end(), project) != c.paths.end() ||
                   std::find(c.moved_to.begin(), c.moved_to.end(), project) != c.moved_to.end() ||
                   (lock && c.lock == *lock);
        });
    return it;
}

// The claim the path leads to now, by its lock file's identity; else the one that was claimed by
// this path or taken on its lock path (the file has moved, or its folder has gone, since). Only
// the window whose page made a claim takes it back.
void ProjectClaims::release(const std::string& project, const std::optional<std::string>& lock,
                            const std::string& window) {
    const std::lock_guard<std::mutex> hold(mutex_);
    std::string at;  // where its lock file is now, where known
    const auto it = find(project, lock, at, true);
    if (it == claims_.end()) return;
    Claim& c = it->second;
    const auto own = c.by_window.find(window);
    if (own == c.by_window.end()) return;
    if (--own->second == 0) c.by_window.erase(own);
    if (const auto p = std::find(c.paths.begin(), c.paths.end(), project); p != c.paths.end()) c.paths.erase(p);
    if (--c.count > 0) return;
    let_go(it->first, c, at);
    claims_.erase(it);
}

ProjectClaims::Whereabouts ProjectClaims::where(const std::string& project, const std::optional<std::string>& lock) {
    const std::lock_guard<std::mutex> hold(mutex_);
    return where_locked(project, lock, nullptr, nullptr);
}

// The claim's folder decides, by identity: the folder the path leads into now is it, or the
// folder has a new path, or none; and in it the project file, by its own identity, under the name
// it has now.
ProjectClaims::Whereabouts ProjectClaims::where_locked(const std::string& project, const std::optional<std::string>& lock,
                                                       Claim** found, std::string* name) {
    using Kind = Whereabouts::Kind;
    std::string at;
    const auto it = find(project, lock, at);
    if (it == claims_.end()) return {Kind::Unclaimed, project};
    Claim& c = it->second;
    struct stat held {};
    if (c.folder < 0 || ::fstat(c.folder, &held) != 0) return {Kind::Here, project};  // nothing to follow it by
    const auto same_folder = [&](const std::optional<std::string>& dir) {
        struct stat now {};
        return dir && ::stat(dir->c_str(), &now) == 0 && same_file(now, held.st_dev, held.st_ino);
    };
    std::string folder_now;
    if (same_folder(lock ? paths::dirname(*lock) : std::nullopt)) {
        // The path's own folder where it is the file's; else the folder the path really leads into.
        folder_now = same_folder(paths::dirname(project)) ? *paths::dirname(project) : *paths::dirname(*lock);
    } else {
        folder_now = path_now(c.folder);
        // A new name that is not UTF-8 could not travel to the page and back unchanged.
        if (folder_now.empty() || utf8_lossy(folder_now) != folder_now) return {Kind::Lost, project};
    }
    // A file written since the claim, not through it.
    lock_project_file(c, nullptr);
    const auto now_name = follow(it->first, c);
    if (!now_name) return {Kind::Lost, project, true};
    if (utf8_lossy(*now_name) != *now_name) return {Kind::Lost, project, true};
    if (found) *found = &c;
    if (name) *name = *now_name;
    struct stat file {};
    const bool here = c.file >= 0 ? ::stat(project.c_str(), &file) == 0 && same_file(file, c.file_id.first, c.file_id.second)
                                  : same_folder(lock ? paths::dirname(*lock) : std::nullopt);
    if (here) return {Kind::Here, project};
    // Known by that path as well from now on, also once the file has gone from there.
    const std::string now = paths::join({folder_now, *now_name});
    if (std::find(c.moved_to.begin(), c.moved_to.end(), now) == c.moved_to.end()) c.moved_to.push_back(now);
    return {Kind::Moved, now};
}

std::string ProjectClaims::write(const std::string& project, const std::optional<std::string>& lock,
                                 std::string_view contents, const std::function<bool(const std::string&)>& allowed,
                                 std::string& written) {
    using Kind = Whereabouts::Kind;
    const std::lock_guard<std::mutex> hold(mutex_);
    // A file that leaves its place between being found and being written is found again.
    for (int round = 0; round < 3; ++round) {
        Claim* c = nullptr;
        std::string name;
        const Whereabouts w = where_locked(project, lock, &c, &name);
        written = w.path;
        if (!allowed(w.path)) throw ArgError("forbidden path: " + w.path);
        if (w.kind == Kind::Unclaimed || (w.kind == Kind::Here && !c)) return write_atomically(project, contents);
        if (w.kind == Kind::Lost) {
            struct stat st {};
            const bool other = ::lstat(project.c_str(), &st) == 0;
            return "failed to write " + project + ": " + lost_text(w.left) +
                   (other ? "; the file at this path now is another one, so it was not written" : "");
        }
        // Written by its folder, in place of that very file (and locked before it takes its place).
        Replacement r;
        r.expect = c->file >= 0;
        r.dev = c->file_id.first;
        r.ino = c->file_id.second;
        std::string err = write_atomically_in(c->folder, name, contents, w.path, &r);
        if (r.moved) continue;
        if (!err.empty()) return err;
        struct stat st {};
        if (r.locked >= 0 && ::fstat(r.locked, &st) != 0) {
            ::close(r.locked);
            r.locked = -1;
        }
        if (r.locked < 0 && c->file >= 0) {
            // No lock on the new file: the mark goes before the old file's lock does.
            const int old = std::exchange(c->file, -1);
            mark(*c);
            ::close(old);
        }
        if (c->file >= 0) ::close(c->file);
        c->file = r.locked;
        if (c->file >= 0) c->file_id = FileId{st.st_dev, st.st_ino};
        mark(*c);
        // Where it was written: its folder may have moved meanwhile.
        if (const Whereabouts after = where_locked(project, lock, nullptr, nullptr);
            after.kind != Kind::Lost && after.path != written && allowed(after.path))
            written = after.path;
        return {};
    }
    return "failed to write " + project + ": " + moving_text();
}

std::string ProjectClaims::lost_text(bool left) {
    if (left)
        return "the project file this program has open is no longer in its folder (it was removed, or moved out of "
               "that folder)";
    return "the project file this program has open is no longer there (its folder was removed or moved out of reach)";
}

std::string ProjectClaims::moving_text() {
    return "the project file this program has open kept being moved while it was written, so it was not written";
}

void ProjectClaims::let_go(const FileId& id, const Claim& claim, const std::string& at) {
    // A lock file whose place is not known is left, and serves the next claim.
    // Its own path, the path it was taken on, or where its folder has gone since.
    std::string here = at;
    if (here.empty() && names_file(claim.lock, id.first, id.second)) here = claim.lock;
    if (here.empty()) here = path_now(claim.fd);
    if (!here.empty() && !claim.detached) ::unlink(here.c_str());
    ::close(claim.fd);
    if (claim.file >= 0) ::close(claim.file);
    if (claim.folder >= 0) ::close(claim.folder);
}

void ProjectClaims::page_lost(std::string_view window) {
    const std::lock_guard<std::mutex> hold(mutex_);
    for (auto it = claims_.begin(); it != claims_.end();) {
        const auto own = it->second.by_window.find(window);
        if (own == it->second.by_window.end()) {
            ++it;
            continue;
        }
        it->second.count -= own->second;
        it->second.by_window.erase(own);
        if (it->second.count > 0) {
            ++it;
            continue;
        }
        let_go(it->first, it->second, {});
        it = claims_.erase(it);
    }
}

// The claim commands of the fs group. The scopes hold for the project file and its lock file.
void FsService::add_claim_commands() {
    // A project file is open in one running program at a time (see ProjectClaims::claim()).
    // Answers true when this program holds the claim now, false when another running program
    // holds it, and null where no claim can be made (a folder this program may not write, a file
    // system without locks).
    on("claim", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const std::string p = checked_path(app, c, a);
        const auto lock = ProjectClaims::lock_path(p);
        if (!lock) return r(Reply::json("null"));
        if (!in_scope(app, c, *lock)) throw ArgError("forbidden path: " + *lock);
        switch (claims_.claim(p, *lock, c.window_label)) {
            case ProjectClaims::Answer::Held: return r(Reply::json("true"));
            case ProjectClaims::Answer::Taken: return r(Reply::json("false"));
            case ProjectClaims::Answer::Impossible: return r(Reply::json("null"));
        }
    });
    // Where the project file claimed by that path is now: the path while it still leads there,
    // its new path when its folder has been renamed or moved; null when no claim is known by it.
    on("claimed_path", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const std::string p = checked_path(app, c, a);
        const ProjectClaims::Whereabouts w = claims_.where(p, ProjectClaims::lock_path(p));
        using Kind = ProjectClaims::Whereabouts::Kind;
        if (w.kind == Kind::Unclaimed) return r(Reply::null());
        if (w.kind == Kind::Lost)
            return r(Reply::error("The project file " + p + " cannot be found: " + ProjectClaims::lost_text(w.left)));
        if (!in_scope(app, c, w.path)) throw ArgError("forbidden path: " + w.path);
        r(Reply::json(json_string(w.path)));
    });
    // The save of a claimed project file: written where that file is now (as `claimed_path`
    // tells), never into another file that has taken its old path. Answers the path written.
    on("write_claimed_file", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const std::string p = checked_path(app, c, a);
        const std::string text = contents(a);
        std::string written;
        const auto allowed = [&](const std::string& path) { return in_scope(app, c, path); };
        if (std::string err = claims_.write(p, ProjectClaims::lock_path(p), text, allowed, written); !err.empty())
            return r(Reply::error(err));
        r(Reply::json(json_string(written)));
    });
    on("release_claim", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const std::string p = checked_path(app, c, a);
        claims_.release(p, ProjectClaims::lock_path(p), c.window_label);
        r(Reply::null());
    });
}

}  // namespace veltrano::platform::services
