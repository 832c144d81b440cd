// File access for the pages ("plugin:fs|..."): the commands, and how their paths are resolved
// and checked. Every path is resolved against its base folder, normalised and checked against the
// scopes before anything touches it.

#include "platform/services/fs_service.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/services/file_write.hpp"
#include "platform/services/lexical_paths.hpp"
#include "platform/services/utf8_repair.hpp"

namespace veltrano::platform::services {

namespace fsys = std::filesystem;

namespace {

std::string errno_text(int err) { return std::strerror(err); }

}  // namespace

FsService::FsService(const ServiceContext& context)
    : CommandService("fs", context), folders_(resolve_folders(context)) {
    add_run_lock_commands();
    add_claim_commands();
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
        const std::string text = contents(a);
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
    // Which file or folder a path leads to, as "<device>:<inode>" (links followed); null where it
    // leads nowhere. It stays with a folder that is renamed or moved within its file system, and a
    // copy has one of its own: a run tells the project folder that made it by it.
    on("identity", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) {
        const std::string p = checked_path(app, c, a);
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) return r(Reply::null());
            return r(Reply::error("failed to check " + p + ": " + errno_text(errno)));
        }
        r(Reply::json(json_string(std::to_string(static_cast<std::uintmax_t>(st.st_dev)) + ":" +
                                  std::to_string(static_cast<std::uintmax_t>(st.st_ino)))));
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
    // These work on open file handles or line iterators that no granted command creates.
    unsupported_commands({"read", "read_text_file_lines", "read_text_file_lines_next"});
}

FsService::~FsService() = default;

void FsService::page_lost(std::string_view window_label) {
    run_locks_.page_lost(window_label);
    claims_.page_lost(window_label);
}

// The `contents` of a write: a text, or a list of bytes (whole numbers 0..255).
std::string FsService::contents(const Json& args) {
    const Json& contents = arg(args, "contents");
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
    return text;
}

ReadRange FsService::read_range(const Json& args) {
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
    refuse_nul(path);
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

}  // namespace veltrano::platform::services
