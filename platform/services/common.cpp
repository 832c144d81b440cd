/*
 * Runs service commands that take JSON arguments and answer with a reply, and supplies the
 * argument, text, path and folder helpers for them. Handlers enter the table through on(); call()
 * finds one by name, parses its arguments and turns what it throws into an error reply, so the
 * argument readers can simply throw ArgError. The path functions work on text alone: join ends in
 * normalize, and with_extension builds on extname, which builds on basename.
 */
#include "platform/services/common.hpp"

#include <glib.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/shell.hpp"
#include "common/json/json_writer.hpp"

namespace veltrano::platform::services {

std::string unsupported(std::string_view group, std::string_view command) {
    return "plugin:" + std::string(group) + "|" + std::string(command) + " is not supported on this platform";
}

// Values given to the constructor win; only null or empty fields are taken from the shell. The
// result is kept after the first call, so later changes to the shell's context are not picked up.
const ServiceContext& CommandService::context(AppHandle& app) {
    if (!completed_) {
        if (const auto* shell = dynamic_cast<const Shell*>(&app)) {
            const config::AppContext& c = shell->context();
            if (!ctx_.permissions) ctx_.permissions = c.permissions;
            if (ctx_.external_programs.empty()) ctx_.external_programs = c.config.external_programs;
            if (ctx_.product_name.empty()) ctx_.product_name = c.config.product_name;
            if (ctx_.version.empty()) ctx_.version = c.config.version;
        }
        // table() dereferences this pointer unchecked, so it must be set even when the app is no
        // Shell or its context has none.
        if (!ctx_.permissions) ctx_.permissions = &config::permission_table();
        completed_ = true;
    }
    return ctx_;
}

void CommandService::call(AppHandle& app, const ServiceCall& call, Respond respond) {
    const auto it = handlers_.find(call.command);
    if (it == handlers_.end()) {
        respond(Reply::error("Command plugin:" + group_ + "|" + call.command + " not found"));
        return;
    }
    // With exceptions turned off, malformed text gives a discarded value instead of a throw, which
    // matters because this line lies outside the try block. Empty text counts as {}, as a literal
    // null does below.
    Json args = call.args_json.empty() ? Json::object() : Json::parse(call.args_json, nullptr, false);
    if (args.is_null()) args = Json::object();
    if (args.is_discarded() || !args.is_object()) {
        respond(Reply::error("invalid arguments for plugin:" + group_ + "|" + call.command + ": expected a JSON object"));
        return;
    }
    // Handlers throw only before they answer, so the one answer is either theirs or this one.
    try {
        it->second(app, call, args, respond);
    } catch (const ArgError& e) {
        respond(Reply::error(e.what()));
    } catch (const Json::exception& e) {
        // Reached when a handler uses the JSON library directly and it throws, for example on
        // converting a value to the wrong type.
        respond(Reply::error(std::string("invalid arguments for plugin:") + group_ + "|" + call.command + ": " + e.what()));
    }
}

// on() uses emplace, so a name that already has a handler keeps it.
void CommandService::unsupported_commands(std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) {
        on(std::string(n), [text = unsupported(group_, n)](AppHandle&, const ServiceCall&, const Json&, Respond& r) {
            r(Reply::error(text));
        });
    }
}

// The reference points into `args` and lives no longer than it. A key whose value is null counts
// as present here.
const Json& arg(const Json& args, std::string_view name) {
    const auto it = args.find(name);
    if (it == args.end()) throw ArgError("missing required key " + std::string(name));
    return *it;
}

std::string arg_string(const Json& args, std::string_view name) {
    const Json& v = arg(args, name);
    if (!v.is_string()) throw ArgError("invalid type for key " + std::string(name) + ": expected a string");
    return v.get<std::string>();
}

// Null counts as absent, but a value of another type is still an error, not nullopt.
std::optional<std::string> opt_string(const Json& args, std::string_view name) {
    const auto it = args.find(name);
    if (it == args.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw ArgError("invalid type for key " + std::string(name) + ": expected a string");
    return it->get<std::string>();
}

bool opt_bool(const Json& obj, std::string_view name, bool fallback) {
    if (!obj.is_object()) return fallback;
    const auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) throw ArgError("invalid type for key " + std::string(name) + ": expected a boolean");
    return it->get<bool>();
}

// Copies well-formed sequences and replaces the rest. For E2 82 41, the lead E2 wants two more
// bytes, 82 fits and 41 does not: one U+FFFD is written and reading resumes at 41, giving "A".
std::string utf8_lossy(std::string_view s) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        int more = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        // The narrowed second-byte ranges shut out overlong forms (after E0 and F0), surrogates
        // (after ED) and code points above U+10FFFF (after F4).
        if (b >= 0xC2 && b <= 0xDF) more = 1;
        else if (b == 0xE0) more = 2, lo = 0xA0;
        else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) more = 2;
        else if (b == 0xED) more = 2, hi = 0x9F;
        else if (b == 0xF0) more = 3, lo = 0x90;
        else if (b >= 0xF1 && b <= 0xF3) more = 3;
        else if (b == 0xF4) more = 3, hi = 0x8F;
        // Stray continuation bytes and the leads C0, C1 and F5 to FF end here, each replaced
        // singly.
        if (more == 0) {
            out.append(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool good = true;
        for (int k = 0; k < more; ++k, ++j) {
            const unsigned char lo_k = k == 0 ? lo : 0x80, hi_k = k == 0 ? hi : 0xBF;
            if (j >= n || static_cast<unsigned char>(s[j]) < lo_k || static_cast<unsigned char>(s[j]) > hi_k) {
                good = false;
                break;
            }
        }
        if (good) {
            out.append(s.substr(i, j - i));
        } else {
            out.append(kReplacement);  // the bytes up to the offending one are one maximal subpart
        }
        // j is at least i + 1, so the loop always advances; an offending byte is not consumed but
        // examined again as a possible lead.
        i = j;
    }
    return out;
}

std::string json_string(std::string_view text) { return common::json::quoted(utf8_lossy(text)); }

namespace paths {

bool is_absolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

// Keeps a stack of components: "/a/./b//../c" pushes a and b, pops b at "..", pushes c and gives
// "/a/c".
std::string normalize(std::string_view p) {
    const bool abs = is_absolute(p);
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        const std::string_view c = p.substr(i, j - i);
        if (c.empty() || c == ".") {
        } else if (c == "..") {
            // A relative path keeps the ".." it cannot resolve, so "../x/../.." becomes "../..".
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!abs) parts.push_back(c);
        } else {
            parts.push_back(c);
        }
        i = j + 1;
    }
    std::string out = abs ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out.push_back('/');
        out.append(parts[k]);
    }
    if (out.empty()) out = ".";
    return out;
}

// {"a", "/b", "", "c"} gives "/b/c"; no parts at all give ".".
std::string join(const std::vector<std::string>& parts) {
    std::string acc;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (is_absolute(part) || acc.empty()) acc = part;
        else acc += "/" + part;
    }
    return normalize(acc);
}

namespace {
// Stops at one character, so "///" becomes "/", the root form the callers test for.
std::string_view strip_trailing(std::string_view p) {
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    return p;
}
}  // namespace

std::optional<std::string> dirname(std::string_view p) {
    p = strip_trailing(p);
    if (p.empty() || p == "/") return std::nullopt;
    const std::size_t slash = p.rfind('/');
    if (slash == std::string_view::npos) return std::string(".");
    std::string_view parent = p.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    // The only slash was the leading one, as in "/b", so the parent is the root.
    if (parent.empty()) return std::string("/");
    return std::string(parent);
}

std::optional<std::string> basename(std::string_view p, std::string_view ext) {
    p = strip_trailing(p);
    if (p.empty() || p == "/") return std::nullopt;
    const std::size_t slash = p.rfind('/');
    std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
    // The strict size test keeps a name that consists of `ext` alone: ".txt" without ".txt" stays
    // ".txt".
    if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) name.remove_suffix(ext.size());
    return std::string(name);
}

// A name ending in a dot, such as "a.", gives an empty string rather than nullopt.
std::optional<std::string> extname(std::string_view p) {
    const auto name = basename(p);
    if (!name || *name == "..") return std::nullopt;
    const std::size_t dot = name->rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name->substr(dot + 1);
}

std::string with_extension(std::string_view p, std::string_view ext) {
    if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    if (ext.empty() || ext.find_first_of("*?[/") != std::string_view::npos) return std::string(p);
    if (!basename(p)) return std::string(p);
    const auto own = extname(p);
    if (own && *own == ext) return std::string(p);
    if (own && g_ascii_strcasecmp(own->c_str(), std::string(ext).c_str()) == 0) {
        // Trailing slashes go first so that the extension sits at the very end: in "Plate.VTPROJ"
        // the last 6 of 12 characters are replaced.
        std::string out(strip_trailing(p));
        return out.replace(out.size() - own->size(), own->size(), ext);
    }
    return std::string(p) + "." + std::string(ext);
}

}  // namespace paths

std::filesystem::path executable_dir() {
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::filesystem::current_path();
    return std::filesystem::path(std::string(buf, static_cast<std::size_t>(n))).parent_path();
}

std::filesystem::path user_documents_dir() {
    if (const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); d && *d) return d;
    // An empty HOME is treated like an unset one.
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : g_get_home_dir()) / "Documents";
}

Folders resolve_folders(const ServiceContext& context) {
    return Folders{context.exe_dir.empty() ? executable_dir() : context.exe_dir,
                   context.documents_dir.empty() ? user_documents_dir() : context.documents_dir};
}

std::optional<std::string> base_folder(const Folders& folders, std::int64_t number) {
    switch (number) {
        case static_cast<int>(BaseDir::Document): return folders.documents_dir.string();
        case static_cast<int>(BaseDir::Resource): return folders.exe_dir.string();
        default: return std::nullopt;
    }
}

}  // namespace veltrano::platform::services
