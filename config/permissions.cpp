/*
 * Decides which platform commands a window may call and which scopes go with them. The table maps
 * a command key to its grants; a grant covers a call when its origin and one of its label patterns
 * fit, and it may name a scope record by number. Patterns are compiled to tokens once, when
 * constructed, and then matched without backtracking. What has no covering grant is refused, and
 * the shared table is built on first use and handed out as const.
 */
#include "config/permissions.hpp"

#include <algorithm>
#include <stdexcept>

namespace veltrano::config {

// ---- glob patterns ---------------------------------------------------------------------------

GlobPattern::GlobPattern(std::string_view pattern) : source_(pattern) {
    auto make = [](Token::Kind kind, char ch = 0) {
        Token t;
        t.kind = kind;
        t.ch = ch;
        return t;
    };
    const std::size_t n = pattern.size();
    // No step in the loop head: each branch moves i past what it has read, which may be several
    // characters.
    for (std::size_t i = 0; i < n;) {
        const char c = pattern[i];
        if (c == '*') {
            if (i + 1 < n && pattern[i + 1] == '*') {
                std::size_t j = i + 2;
                while (j < n && pattern[j] == '*') ++j;  // "***" is "**"
                // "**/" also matches nothing at all, so "**/*" covers a bare name as well.
                if (j < n && pattern[j] == '/') {
                    tokens_.push_back(make(Token::DoubleStarSlash));
                    i = j + 1;
                } else {
                    tokens_.push_back(make(Token::DoubleStar));
                    i = j;
                }
            } else {
                tokens_.push_back(make(Token::Star));
                ++i;
            }
        } else if (c == '?') {
            tokens_.push_back(make(Token::AnyChar));
            ++i;
        } else if (c == '[') {
            Token t = make(Token::Class);
            std::size_t j = i + 1;
            if (j < n && (pattern[j] == '!' || pattern[j] == '^')) {
                t.negated = true;
                ++j;
            }
            // A "]" in first place, also after "!" or "^", is a member and does not close the
            // class: "[]a]" holds "]" and "a", while "[]" is unclosed and throws.
            bool first = true;
            for (;; first = false) {
                if (j >= n) throw std::invalid_argument("unclosed character class in pattern \"" + source_ + "\"");
                if (pattern[j] == ']' && !first) break;
                char lo = pattern[j], hi = lo;
                // A "-" makes a range only with a character other than "]" behind it, so "[a-]"
                // holds "a" and "-".
                if (j + 2 < n && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
                    hi = pattern[j + 2];
                    j += 3;
                } else {
                    ++j;
                }
                // Compared as unsigned, as matches() does, so that characters above 0x7f order
                // alike in both places; "[z-a]" throws.
                if (static_cast<unsigned char>(hi) < static_cast<unsigned char>(lo))
                    throw std::invalid_argument("invalid range in pattern \"" + source_ + "\"");
                // Stored flat as pairs of first and last, a single character as a pair with
                // itself: "[a-cx]" gives a, c, x, x.
                t.ranges.push_back(lo);
                t.ranges.push_back(hi);
            }
            tokens_.push_back(std::move(t));
            i = j + 1;
        } else {
            tokens_.push_back(make(Token::Literal, c));
            ++i;
        }
    }
    // With literals only, the tokens spell out the source text, so matches() can compare strings.
    // An empty pattern counts as literal too and matches only empty text.
    literal_ = std::all_of(tokens_.begin(), tokens_.end(), [](const Token& t) { return t.kind == Token::Literal; });
}

bool GlobPattern::matches(std::string_view text) const {
    if (literal_) return text == source_;
    // Dynamic programming from the end: next[j] says whether the tokens after the current one
    // match text[j..]. Linear in pattern length times text length, no backtracking.
    const std::size_t m = text.size();
    // One place more than the text has characters: index m stands for the empty rest at its end.
    std::vector<char> next(m + 1, 0), cur(m + 1, 0);
    // Behind the last token nothing may be left over, so a pattern must match the whole text.
    next[m] = 1;
    for (std::size_t ti = tokens_.size(); ti-- > 0;) {
        const Token& t = tokens_[ti];
        switch (t.kind) {
            case Token::Literal:
                // Takes exactly one character, so the place at the end of the text becomes false.
                for (std::size_t j = 0; j <= m; ++j) cur[j] = j < m && text[j] == t.ch && next[j + 1];
                break;
            case Token::AnyChar:
                // "/" is excluded, which keeps "?" within one path segment.
                for (std::size_t j = 0; j <= m; ++j) cur[j] = j < m && text[j] != '/' && next[j + 1];
                break;
            case Token::Class:
                for (std::size_t j = 0; j <= m; ++j) {
                    bool in = false;
                    if (j < m) {
                        const auto c = static_cast<unsigned char>(text[j]);
                        for (std::size_t r = 0; r + 1 < t.ranges.size(); r += 2)
                            if (c >= static_cast<unsigned char>(t.ranges[r]) &&
                                c <= static_cast<unsigned char>(t.ranges[r + 1]))
                                in = true;
                        // A negated class does not match "/" either, but a plain class that lists
                        // "/" does.
                        if (t.negated) in = !in && text[j] != '/';
                    }
                    cur[j] = in && next[j + 1];
                }
                break;
            case Token::Star:
                cur[m] = next[m];
                // Either the star stops here, or it takes this character and goes on from j + 1.
                // That reads the row being written, so j must run downwards. A "/" stops it.
                for (std::size_t j = m; j-- > 0;) cur[j] = next[j] || (text[j] != '/' && cur[j + 1]);
                break;
            case Token::DoubleStar:
                cur[m] = next[m];
                // As for Star, but "/" is taken as well.
                for (std::size_t j = m; j-- > 0;) cur[j] = next[j] || cur[j + 1];
                break;
            case Token::DoubleStarSlash: {
                // Nothing, or any run that ends with "/".
                bool acc = false;
                cur[m] = next[m];
                for (std::size_t j = m; j-- > 0;) {
                    if (text[j] == '/' && next[j + 1]) acc = true;
                    cur[j] = next[j] || acc;
                }
                break;
            }
        }
        // Each case above fills cur from 0 to m, so the old values swapped into it do no harm.
        std::swap(cur, next);
    }
    return next[0] != 0;
}

// ---- the table ------------------------------------------------------------------------------

std::vector<const CommandGrant*> PermissionTable::grantsFor(std::string_view command_key,
                                                            std::string_view window_label,
                                                            std::string_view webview_label,
                                                            const CallOrigin& origin) const {
    // The pointers lead into the table's own grants and hold only while the table lives and its
    // grants stay unchanged. An unknown command gives an empty list.
    std::vector<const CommandGrant*> out;
    const auto it = grants.find(command_key);
    if (it == grants.end()) return out;
    for (const CommandGrant& g : it->second)
        if (covers(g, window_label, webview_label, origin)) out.push_back(&g);
    return out;
}

// The origin must fit first; after that one matching pattern is enough, for the webview label or
// for the window label. A grant without patterns covers nothing.
bool PermissionTable::covers(const CommandGrant& g, std::string_view window_label, std::string_view webview_label,
                             const CallOrigin& origin) {
    if (g.origin != origin.kind) return false;
    // A remote grant without a URL pattern covers no call, rather than every address.
    if (g.origin == Origin::Remote && !(g.urlPattern && g.urlPattern->matches(origin.url))) return false;
    for (const auto& p : g.webviewPatterns)
        if (p.matches(webview_label)) return true;
    for (const auto& p : g.windowPatterns)
        if (p.matches(window_label)) return true;
    return false;
}

bool PermissionTable::allows(std::string_view window_label, std::string_view command_key, const CallOrigin& origin) const {
    // The shell's check on every call: no allocation, at most two label comparisons here.
    const auto it = grants.find(command_key);
    if (it == grants.end()) return false;
    for (const CommandGrant& g : it->second)
        if (covers(g, window_label, window_label, origin)) return true;
    return false;
}

// at() throws for a number that has no record, so every scopeNumber given to a grant must be
// registered in scopesByNumber.
const ScopeRecord& PermissionTable::scopeOf(std::uint64_t number) const { return scopesByNumber.at(number); }

// Null means that the group has no shared scope; otherwise the pointer leads into the table.
const ScopeRecord* PermissionTable::groupScopeOf(std::string_view group) const {
    const auto it = scopesByGroup.find(group);
    return it == scopesByGroup.end() ? nullptr : &it->second;
}

std::vector<const ScopeRecord*> PermissionTable::scopesFor(std::string_view command_key,
                                                           std::string_view window_label,
                                                           const CallOrigin& origin) const {
    std::vector<const ScopeRecord*> out;
    // Grants without a scope number are passed over. An empty result can therefore mean a refused
    // command or an allowed one without scopes; allows() tells them apart.
    for (const CommandGrant* g : grantsFor(command_key, window_label, window_label, origin))
        if (g->scopeNumber) out.push_back(&scopeOf(*g->scopeNumber));
    return out;
}

namespace {

// Every platform command the pages may call, by group. Each gets one grant: local pages of the
// windows "console" and "main".
struct GroupCommands {
    // Views, not copies: the names must outlive the table, which string literals do.
    std::string_view group;
    std::vector<std::string_view> commands;
};

const std::vector<GroupCommands>& granted_commands() {
    // A command missing here gets no grant and so is refused by allows(). The names become part of
    // the lookup key and must match the caller's spelling exactly.
    static const std::vector<GroupCommands> table = {
        {"app", {"name", "version", "shell_version"}},
        {"dialog", {"ask", "confirm", "message", "open", "save"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"fs", {"claim", "claimed_path", "exists", "identity", "lock_run_folder", "mkdir", "read", "read_dir", "read_file", "read_text_file",
                "read_text_file_lines", "read_text_file_lines_next", "real_path", "release_claim", "remove",
                "run_folder_locked", "unlock_run_folder", "write_claimed_file", "write_text_file"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                  "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                  "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                  "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
        {"os", {"os_type"}},
        {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                  "resolve_directory"}},
        {"resources", {"close"}},
        {"shell", {"kill", "open", "spawn"}},
        {"webview", {"create_webview_window", "get_all_webviews", "webview_position", "webview_size"}},
        {"window", {"available_monitors", "close", "current_monitor", "cursor_position", "get_all_windows",
                    "inner_position", "inner_size", "internal_keys_seen", "internal_pointer_seen", "internal_set_drag_region", "internal_toggle_maximize", "is_closable", "is_decorated",
                    "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                    "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize", "minimize",
                    "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor",
                    "set_focus", "set_progress_bar", "set_size", "start_dragging", "theme", "title",
                    "unmaximize"}},
    };
    return table;
}

// The programs a page may start: the two engines shipped beside the executable, without
// arguments, and "notepad" with one argument without white space.
std::vector<ScopeValue> process_entries() {
    using nlohmann::json;
    // The two shipped programs carry the "binaries/" prefix that external_programs in the product
    // configuration uses as well.
    return {
        json{{"name", "binaries/Qlion6"}, {"sidecar", true}, {"args", false}},
        json{{"name", "binaries/QuellionLight"}, {"sidecar", true}, {"args", false}},
        json{{"name", "notepad"}, {"cmd", "notepad"}, {"args", json::array({json{{"validator", "\\S+"}}})}},
    };
}

}  // namespace

// Builds a fresh table on each call; permission_table() keeps the shared one.
PermissionTable build_permission_table() {
    PermissionTable t;
    for (const auto& [group, commands] : granted_commands()) {
        for (std::string_view command : commands) {
            // For example "plugin:fs|remove", the form in which grantsFor() and allows() expect
            // the key.
            std::string key = "plugin:" + std::string(group) + "|" + std::string(command);
            CommandGrant g;
            // Only local grants are made here, so covers() turns down every remote call against
            // this table.
            g.origin = Origin::Local;
            g.windowPatterns.emplace_back("console");
            g.windowPatterns.emplace_back("main");
            // The numbers must agree with the scopesByNumber entries below. The comparisons also
            // have to come before the key is moved into the map.
            if (key == "plugin:fs|remove") g.scopeNumber = 1;
            if (key == "plugin:shell|spawn") g.scopeNumber = 2;
            t.grants[std::move(key)].push_back(std::move(g));
        }
    }
    t.scopesByNumber[1] = ScopeRecord{{ScopeValue("**/*")}, {}};
    t.scopesByNumber[2] = ScopeRecord{process_entries(), {}};
    // Found by group name through groupScopeOf(), apart from record 1, which belongs to the remove
    // command's grant; a change to one does not reach the other.
    t.scopesByGroup["fs"] = ScopeRecord{{ScopeValue("**/*")}, {}};
    return t;
}

const PermissionTable& permission_table() {
    // Built on the first call, once even if several threads arrive together; the reference then
    // stays valid until the program ends.
    static const PermissionTable table = build_permission_table();
    return table;
}

}  // namespace veltrano::config
