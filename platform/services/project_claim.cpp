// The claim on a project file, and the fs commands that offer it to the pages.

#include "platform/services/project_claim.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/services/fs_service.hpp"
#include "platform/services/lexical_paths.hpp"
#include "platform/services/lock_file.hpp"
#include "platform/services/name_stem.hpp"

namespace veltrano::platform::services {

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
    const LockAttempt a = lock_exclusive(
        lock, [&] { return open_lock_file(lock, true); },
        [this](dev_t dev, ino_t ino) { return claims_.contains(FileId{dev, ino}); });
    switch (a.outcome) {
        case LockAttempt::Outcome::Known: {
            Claim& c = claims_.at(FileId{a.dev, a.ino});
            ++c.count;
            c.paths.push_back(project);
            ++c.by_window[window];
            return Answer::Held;
        }
        case LockAttempt::Outcome::Locked:
            claims_[FileId{a.dev, a.ino}] = Claim{a.fd, 1, lock, {project}, {{window, 1}}};
            return Answer::Held;
        case LockAttempt::Outcome::Taken: return Answer::Taken;
        case LockAttempt::Outcome::Impossible: return Answer::Impossible;
    }
    return Answer::Impossible;
}

// The claim the path leads to now, by its lock file's identity; else the one that was claimed by
// this path or taken on its lock path (the file has moved, or its folder has gone, since).
void ProjectClaims::release(const std::string& project, const std::optional<std::string>& lock,
                            const std::string& window) {
    const std::lock_guard<std::mutex> hold(mutex_);
    auto it = claims_.end();
    std::string at;  // where its lock file is now, where known
    if (lock) {
        struct stat st {};
        if (::lstat(lock->c_str(), &st) == 0 && S_ISREG(st.st_mode)) it = claims_.find(FileId{st.st_dev, st.st_ino});
        if (it != claims_.end()) at = *lock;
    }
    if (it == claims_.end())
        it = std::find_if(claims_.begin(), claims_.end(), [&](const auto& entry) {
            const Claim& c = entry.second;
            return std::find(c.paths.begin(), c.paths.end(), project) != c.paths.end() || (lock && c.lock == *lock);
        });
    if (it == claims_.end()) return;
    Claim& c = it->second;
    if (const auto p = std::find(c.paths.begin(), c.paths.end(), project); p != c.paths.end()) c.paths.erase(p);
    if (const auto own = c.by_window.find(window); own != c.by_window.end() && --own->second == 0)
        c.by_window.erase(own);
    if (--c.count > 0) return;
    let_go(it->first, c, at);
    claims_.erase(it);
}

void ProjectClaims::let_go(const FileId& id, const Claim& claim, const std::string& at) {
    // A lock file whose place is not known is left, and serves the next claim.
    const std::string& here = !at.empty() ? at : claim.lock;
    if (!at.empty() || names_file(claim.lock, id.first, id.second)) ::unlink(here.c_str());
    ::close(claim.fd);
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
    on("release_claim", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const std::string p = checked_path(app, c, a);
        claims_.release(p, ProjectClaims::lock_path(p), c.window_label);
        r(Reply::null());
    });
}

}  // namespace veltrano::platform::services
