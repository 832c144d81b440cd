/*
 * Works on paths purely as text, so links are not followed and a missing file makes no difference.
 * join ends in normalize, and FsService resolves a page's path through these two before matching
 * it against the scopes. basename and dirname drop trailing slashes first; extname builds on
 * basename, and with_extension on both of those.
 */
#include "platform/services/lexical_paths.hpp"

#include <glib.h>

namespace veltrano::platform::services::paths {

bool is_absolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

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
            // A relative path keeps the ".." it cannot resolve: "a/../../b" becomes "../b", while
            // "/a/../../b" becomes "/b".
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

// A ".." may climb out of an earlier part: {"/data", "../x"} gives "/x", so a caller that must
// stay inside a folder has to check the result.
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
// A lone "/" stays, so that callers can still tell the root from an empty path.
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
    if (parent.empty()) return std::string("/");
    return std::string(parent);
}

std::optional<std::string> basename(std::string_view p, std::string_view ext) {
    p = strip_trailing(p);
    if (p.empty() || p == "/") return std::nullopt;
    const std::size_t slash = p.rfind('/');
    std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
    if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) name.remove_suffix(ext.size());
    return std::string(name);
}

std::optional<std::string> extname(std::string_view p) {
    const auto name = basename(p);
    if (!name || *name == "..") return std::nullopt;
    // A leading dot makes a hidden name, not an extension; "a." gives an empty extension, not an
    // absent one.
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
    // Equal apart from ASCII case means equal length, so the replacement covers just the old
    // extension. Trailing slashes go first because `own` was measured without them.
    if (own && g_ascii_strcasecmp(own->c_str(), std::string(ext).c_str()) == 0) {
        std::string out(strip_trailing(p));
        return out.replace(out.size() - own->size(), own->size(), ext);
    }
    return std::string(p) + "." + std::string(ext);
}

}  // namespace veltrano::platform::services::paths
