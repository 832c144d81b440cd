// File access for the pages ("plugin:fs|..."): whole text files, folders, existence, removal.
// Every path is resolved against its base folder, normalised and checked against the scopes
// before anything touches it.

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/services/common.hpp"
#include "platform/services/service_classes.hpp"

namespace veltrano::platform::services {

namespace fsys = std::filesystem;

namespace {

std::string errno_text(int err) { return std::strerror(err); }

// What names the file `filename` in the names of its temporary and lock files: the name itself
// while it is short, else its start (whole characters) and a hash of all of it, so that those
// names stay short whatever the file's name, and still differ between files.
std::string name_stem(const std::string& filename) {
    constexpr std::size_t kWhole = 100, kStart = 64;
    if (filename.size() <= kWhole) return filename;
    std::size_t cut = kStart;
    while (cut > 0 && (static_cast<unsigned char>(filename[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a: the same in every build
    for (const char c : filename) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string stem = filename.substr(0, cut) + "~";
    for (int shift = 60; shift >= 0; shift -= 4) stem.push_back(kHex[(hash >> shift) & 0xF]);
    return stem;
}

// The temporary file of one write of `filename`: hidden, beside it, named after the file, the
// writing process and a counter of its writes.
std::string temporary_name(const std::string& filename, pid_t pid, unsigned n) {
    return "." + name_stem(filename) + "." + std::to_string(pid) + "-" + std::to_string(n) + ".tmp";
}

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
void remove_leftovers(const std::string& dir, const std::string& filename) {
    std::error_code ec;
    for (fsys::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const pid_t owner = temporary_owner(name, filename);
        if (owner <= 0 || owner == ::getpid()) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        const std::string leftover = dir + "/" + name;
        struct stat st {};
        if (::lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(leftover.c_str());
    }
}

// Writes `contents` to `path` so that the path always holds either the old or the whole new
// content: a temporary file beside it, flushed to disk, then renamed over it.
std::string write_atomically(const std::string& path, std::string_view contents) {
    std::string target = path;
    // Replace the file a symbolic link points to, not the link.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const auto real = fsys::weakly_canonical(path, ec);
        if (!ec) target = real.string();
    }
    bool had_mode = false;
    mode_t mode = 0;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "failed to write " + path + ": " + errno_text(EISDIR);
        had_mode = true;
        mode = st.st_mode & 07777;
    }
    const fsys::path tp(target);
    const std::string dir = tp.has_parent_path() ? tp.parent_path().string() : ".";
    // A name longer than the folder's file system takes: said so before anything is written.
    if (const long most = ::pathconf(dir.c_str(), _PC_NAME_MAX);
        most > 0 && tp.filename().string().size() > static_cast<std::size_t>(most))
        return "failed to write " + path + ": " + errno_text(ENAMETOOLONG) + " (the name has " +
               std::to_string(tp.filename().string().size()) + " bytes; the folder takes names of at most " +
               std::to_string(most) + ")";
    remove_leftovers(dir, tp.filename().string());
    static std::atomic<unsigned> counter{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = dir + "/" + temporary_name(tp.filename().string(), ::getpid(), counter++);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return "failed to write " + path + ": " + errno_text(errno);
    }
    if (fd < 0) return "failed to write " + path + ": " + errno_text(EEXIST);
    auto fail = [&](int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return "failed to write " + path + ": " + errno_text(err);
    };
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
    if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);
    // Make the rename itself durable; a failure here leaves the new content in place.
    if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

}  // namespace

FsService::FsService(const ServiceContext& context)
    : CommandService("fs", context), folders_(resolve_folders(context)) {
    add_run_lock_commands();
    on("exists", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const std::string p = checked_path(app, c, a);
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) return r(Reply::json("true"));
        if (errno == ENOENT || errno == ENOTDIR) return r(Reply::json("false"));
        r(Reply::error("failed to check " + p + ": " + errno_text(errno)));
    });
    on("mkdir", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const std::string p = checked_path(app, c, a);
        const bool recursive = opt_bool(options(a), "recursive", false);
        if (recursive) {
            std::error_code ec;
            fsys::create_directories(p, ec);
            if (ec) return r(Reply::error("failed to create directory " + p + ": " + ec.message()));
            if (!fsys::is_directory(p, ec)) return r(Reply::error("failed to create directory " + p + ": " + errno_text(EEXIST)));
        } else if (::mkdir(p.c_str(), 0777) != 0) {
            return r(Reply::error("failed to create directory " + p + ": " + errno_text(errno)));
        }
        r(Reply::null());
    });
    on("read_text_file", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const ReadRange range = read_range(a);
        const std::string p = checked_path(app, c, a);
        std::string bytes;
        bool from_start = false;
        if (std::string err = read_whole(p, bytes, range, &from_start); !err.empty()) return r(Reply::error(err));
        // A byte-order mark is no part of the text (editors on Windows write one).
        if (from_start && bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
        r(Reply::json(json_string(bytes)));
    });
    on("read_file", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const std::string p = checked_path(app, c, a);
        std::string bytes;
        if (std::string err = read_whole(p, bytes, ReadRange{}, nullptr); !err.empty()) return r(Reply::error(err));
        std::string out = "[";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i) out.push_back(',');
            out += std::to_string(static_cast<unsigned char>(bytes[i]));
        }
        out.push_back(']');
        r(Reply::json(std::move(out)));
    });
    on("write_text_file", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const std::string p = checked_path(app, c, a);
        const Json& contents = arg(a, "contents");
        std::string text;
        if (contents.is_string()) {
            text = contents.get<std::string>();
        } else if (contents.is_array()) {  // raw bytes
            for (const Json& b : contents) {
                // Read at full width before the range check, so that no value wraps into a byte.
                if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) throw ArgError("invalid type for key contents: expected text or bytes");
                text.push_back(static_cast<char>(b.get<unsigned>()));
            }
        } else {
            throw ArgError("invalid type for key contents: expected text or bytes");
        }
        if (std::string err = write_atomically(p, text); !err.empty()) return r(Reply::error(err));
        r(Reply::null());
    });
    on("remove", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const std::string p = checked_path(app, c, a);
        const bool recursive = opt_bool(options(a), "recursive", false);
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return r(Reply::error("failed to remove " + p + ": " + errno_text(errno)));
        std::error_code ec;
        if (recursive && S_ISDIR(st.st_mode)) fsys::remove_all(p, ec);
        else fsys::remove(p, ec);
        if (ec) return r(Reply::error("failed to remove " + p + ": " + ec.message()));
        r(Reply::null());
    });
    // Where a path really leads: absolute, every link followed, no "." or "..". Null when the path
    // leads nowhere (it, or a link on the way, is missing), so that a caller can tell a folder that
    // has gone from one it may not see. The answer is a path too, and the scopes hold for it.
    on("real_path", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const std::string p = checked_path(app, c, a);
        char* resolved = ::realpath(p.c_str(), nullptr);
        if (resolved == nullptr) {
            if (errno == ENOENT || errno == ENOTDIR) return r(Reply::null());
            return r(Reply::error("failed to resolve " + p + ": " + errno_text(errno)));
        }
        const std::string real(resolved);
        std::free(resolved);
        if (!in_scope(app, c, real)) throw ArgError("forbidden path: " + real);
        // A name that is not UTF-8 could not travel back unchanged.
        if (utf8_lossy(real) != real) return r(Reply::error("failed to resolve " + p + ": the path is not valid UTF-8"));
        r(Reply::json(json_string(real)));
    });
    on("read_dir", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const std::string p = checked_path(app, c, a);
        std::error_code ec;
        Json out = Json::array();
        for (fsys::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code e2;
            const auto link = it->is_symlink(e2);
            out.push_back(Json{{"name", utf8_lossy(it->path().filename().string())},
                               {"isDirectory", it->is_directory(e2)},
                               {"isFile", it->is_regular_file(e2)},
                               {"isSymlink", link}});
        }
        if (ec) return r(Reply::error("failed to read directory " + p + ": " + ec.message()));
        r(Reply::json(out.dump()));
    });
    // A project file is open in one running program at a time (see claim()). Answers true when
    // this program holds the claim now, false when another running program holds it, and null
    // where no claim can be made (a folder this program may not write, a file system without locks).
    on("claim", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const std::string p = checked_path(app, c, a);
        const auto lock = lock_path(p);
        if (!lock) return r(Reply::json("null"));
        if (!in_scope(app, c, *lock)) throw ArgError("forbidden path: " + *lock);
        switch (claim(p, *lock, c.window_label)) {
            case ClaimAnswer::Held: return r(Reply::json("true"));
            case ClaimAnswer::Taken: return r(Reply::json("false"));
            case ClaimAnswer::Impossible: return r(Reply::json("null"));
        }
    });
    on("release_claim", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const std::string p = checked_path(app, c, a);
        release(p, lock_path(p), c.window_label);
        r(Reply::null());
    });
    // These work on open file handles or line iterators that no granted command creates.
    unsupported_commands({"read", "read_text_file_lines", "read_text_file_lines_next"});
}

FsService::~FsService() {
    const std::lock_guard<std::mutex> hold(claims_mutex_);
    for (const auto& [id, claim] : claims_) let_go(id, claim, {});
}

std::optional<std::string> FsService::lock_path(const std::string& project) {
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

// The lock file stays while it is locked; its holder removes it when it lets go. So a lock taken
// on a file that has been removed meanwhile (its holder let go) is taken again on the new one.
// A lock file this program holds already is known by its identity, whatever path led to it.
FsService::ClaimAnswer FsService::claim(const std::string& project, const std::string& lock,
                                        const std::string& window) {
    const std::lock_guard<std::mutex> hold(claims_mutex_);
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Read-only is enough for a lock, so a lock file left by a crash in a folder this program
        // may not write still serves. Never through a link; never blocking on a FIFO.
        const int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0) return ClaimAnswer::Impossible;
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return ClaimAnswer::Impossible;
        }
        if (const auto it = claims_.find(FileId{held.st_dev, held.st_ino}); it != claims_.end()) {
            ::close(fd);  // a second description of a file locked through the first: the lock stays
            ++it->second.count;
            it->second.paths.push_back(project);
            ++it->second.by_window[window];
            return ClaimAnswer::Held;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            return err == EWOULDBLOCK ? ClaimAnswer::Taken : ClaimAnswer::Impossible;
        }
        if (names_file(lock, held.st_dev, held.st_ino)) {
            claims_[FileId{held.st_dev, held.st_ino}] = Claim{fd, 1, lock, {project}, {{window, 1}}};
            return ClaimAnswer::Held;
        }
        ::close(fd);  // its holder removed it before letting go: try the one there now
    }
    return ClaimAnswer::Impossible;
}

// The claim the path leads to now, by its lock file's identity; else the one that was claimed by
// this path or taken on its lock path (the file has moved, or its folder has gone, since).
void FsService::release(const std::string& project, const std::optional<std::string>& lock,
                        const std::string& window) {
    const std::lock_guard<std::mutex> hold(claims_mutex_);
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

void FsService::let_go(const FileId& id, const Claim& claim, const std::string& at) {
    // A lock file whose place is not known is left, and serves the next claim.
    const std::string& here = !at.empty() ? at : claim.lock;
    if (!at.empty() || names_file(claim.lock, id.first, id.second)) ::unlink(here.c_str());
    ::close(claim.fd);
}

void FsService::page_lost(std::string_view window_label) {
    run_locks_.page_lost(window_label);
    const std::lock_guard<std::mutex> hold(claims_mutex_);
    for (auto it = claims_.begin(); it != claims_.end();) {
        const auto own = it->second.by_window.find(window_label);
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

FsService::ReadRange FsService::read_range(const Json& args) {
    const Json& opts = options(args);
    ReadRange range;
    if (const auto it = opts.find("offset"); it != opts.end() && !it->is_null()) {
        if (!it->is_number_integer()) throw ArgError("invalid type for key offset: expected a whole number");
        range.offset = it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX ? INT64_MAX : it->get<std::int64_t>();
    }
    if (const auto it = opts.find("length"); it != opts.end() && !it->is_null()) {
        if (!it->is_number_integer() || (!it->is_number_unsigned() && it->get<std::int64_t>() < 0))
            throw ArgError("invalid type for key length: expected a whole number of bytes, 0 or more");
        range.length = it->get<std::uint64_t>();
    }
    return range;
}

const Json& FsService::options(const Json& args) {
    static const Json empty = Json::object();
    const auto it = args.find("options");
    if (it == args.end() || it->is_null()) return empty;
    if (!it->is_object()) throw ArgError("invalid type for key options: expected an object");
    return *it;
}

std::string FsService::resolve(const Json& args) const {
    const std::string path = arg_string(args, "path");
    if (path.empty()) throw ArgError("path must not be empty");
    if (path.find('\0') != std::string::npos) throw ArgError("path must not contain a NUL character");
    const Json& opts = options(args);
    const auto base = opts.find("baseDir");
    if (paths::is_absolute(path)) return paths::normalize(path);
    if (base == opts.end() || base->is_null())
        throw ArgError("path must be absolute or name a base folder: " + path);
    if (!base->is_number_integer()) throw ArgError("invalid type for key baseDir: expected a number");
    const auto folder = base_folder(folders_, base->get<std::int64_t>());
    if (!folder) throw ArgError("unknown base folder " + std::to_string(base->get<std::int64_t>()));
    return paths::join({*folder, path});
}

const config::GlobPattern& FsService::pattern(const std::string& text) const {
    auto it = patterns_.find(text);
    if (it == patterns_.end()) it = patterns_.emplace(text, config::GlobPattern(text)).first;
    return it->second;
}

std::string FsService::checked_path(AppHandle& app, const ServiceCall& call, const Json& args) {
    const std::string p = resolve(args);
    if (!in_scope(app, call, p)) throw ArgError("forbidden path: " + p);
    return p;
}

bool FsService::in_scope(AppHandle& app, const ServiceCall& call, const std::string& p) {
    const config::PermissionTable& t = table(app);
    std::vector<const config::ScopeRecord*> records = t.scopesFor("plugin:fs|" + call.command, call.window_label);
    if (const config::ScopeRecord* g = t.groupScopeOf("fs")) records.insert(records.begin(), g);
    bool allowed = false, denied = false;
    for (const config::ScopeRecord* rec : records) {
        for (const auto& v : rec->allow)
            if (v.is_string() && pattern(v.get<std::string>()).matches(p)) allowed = true;
        for (const auto& v : rec->deny)
            if (v.is_string() && pattern(v.get<std::string>()).matches(p)) denied = true;
    }
    return allowed && !denied;
}

// Only regular files are read, and only as far as their size when opened: a FIFO opened for
// reading would block the main thread until a writer came, and a device such as /dev/zero (or a
// link to one) would be read without end. Non-blocking, so that opening a FIFO cannot block.
std::string FsService::read_whole(const std::string& path, std::string& out, const ReadRange& range, bool* from_start) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "failed to open file at path: " + path + " with error: " + errno_text(errno);
    const auto failed = [&](const std::string& why) {
        ::close(fd);
        out.clear();
        return "failed to read file at path: " + path + " with error: " + why;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed(errno_text(errno));
    if (S_ISDIR(st.st_mode)) return failed(errno_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return failed("it is not a regular file");
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t start = 0;
    if (range.offset >= 0) start = std::min<std::uint64_t>(static_cast<std::uint64_t>(range.offset), file_size);
    else if (range.offset != INT64_MIN && static_cast<std::uint64_t>(-range.offset) < file_size)
        start = file_size - static_cast<std::uint64_t>(-range.offset);
    if (from_start) *from_start = start == 0;
    std::uint64_t count = file_size - start;
    if (range.length) count = std::min(count, *range.length);
    // No real project file or preset library comes near this: a larger read would hold the host
    // (and its memory) for many seconds, so it is refused before anything is read.
    if (count > kMaxReadBytes)
        return failed("the file is larger than 64 MiB (" + std::to_string(kMaxReadBytes) +
                      " bytes), the most this program reads at once");
    const auto size = static_cast<std::size_t>(count);
    try {
        out.resize(size);
    } catch (const std::exception&) {  // bad_alloc or length_error: a size no string can hold
        return failed(errno_text(ENOMEM));
    }
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, out.data() + got, size - got, static_cast<off_t>(start + got));
        if (n == 0) break;  // the file shrank while it was read
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(errno_text(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return {};
}

}  // namespace veltrano::platform::services
