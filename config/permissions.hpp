#pragma once
// The permission table: which platform commands the pages of each window may call, and the
// file and process scopes that bound them. Built once from compiled-in data, read-only after.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace veltrano::config {

// A glob pattern, compiled once: "?" one character but "/", "*" any run without "/", "**" any
// run (also across "/"), "[...]" / "[!...]" a character class. It matches the whole text,
// case-sensitively; a leading dot gets no special treatment, so "**/*" matches ".vtcache" too.
class GlobPattern {
public:
    // Throws std::invalid_argument for a pattern that does not compile (an unclosed class).
    explicit GlobPattern(std::string_view pattern);

    bool matches(std::string_view text) const;
    const std::string& text() const { return source_; }

private:
    struct Token {
        enum Kind : std::uint8_t { Literal, AnyChar, Star, DoubleStar, DoubleStarSlash, Class } kind = Literal;
        char ch = 0;             // Literal
        bool negated = false;    // Class
        std::string ranges;      // Class: pairs (lo, hi)
    };
    std::string source_;
    std::vector<Token> tokens_;
    bool literal_ = true;  // no wildcard at all: a plain comparison does
};

enum class Origin { Local, Remote };

// Where a call comes from: local for pages served from the embedded pages, else remote with
// the page's address.
struct CallOrigin {
    Origin kind = Origin::Local;
    std::string url;  // remote only

    static CallOrigin local() { return {}; }
    static CallOrigin remote(std::string url) { return {Origin::Remote, std::move(url)}; }
};

struct CommandGrant {
    Origin origin = Origin::Local;
    std::optional<GlobPattern> urlPattern;  // remote grants only
    std::vector<GlobPattern> windowPatterns;
    std::vector<GlobPattern> webviewPatterns;
    std::optional<std::uint64_t> scopeNumber;
};

// One scope value is JSON-like data; its meaning is the business of the command's group.
using ScopeValue = nlohmann::json;

struct ScopeRecord {
    std::vector<ScopeValue> allow;
    std::vector<ScopeValue> deny;
};

class PermissionTable {
public:
    std::map<std::string, std::vector<CommandGrant>, std::less<>> grants;
    std::map<std::string, std::vector<CommandGrant>, std::less<>> denials;
    std::map<std::uint64_t, ScopeRecord> scopesByNumber;
    std::map<std::string, ScopeRecord, std::less<>> scopesByGroup;

    // The grants of `command_key` that cover a call from this window and web view with this
    // origin, in table order; empty refuses the call.
    std::vector<const CommandGrant*> grantsFor(std::string_view command_key, std::string_view window_label,
                                               std::string_view webview_label, const CallOrigin& origin) const;

    // The record of a scope number that a grant names (throws std::out_of_range otherwise).
    const ScopeRecord& scopeOf(std::uint64_t number) const;
    // The record of a group, or nullptr; only "fs" has one.
    const ScopeRecord* groupScopeOf(std::string_view group) const;

    // Whether a page of `window_label` (web view of the same label) with this origin may call
    // `command_key` ("plugin:<group>|<command>").
    bool allows(std::string_view window_label, std::string_view command_key,
                const CallOrigin& origin = CallOrigin::local()) const;

    // The records that bound an admitted call: those of its covering grants, in order.
    std::vector<const ScopeRecord*> scopesFor(std::string_view command_key, std::string_view window_label,
                                              const CallOrigin& origin = CallOrigin::local()) const;

    // The refusal text for a command that is not granted.
    static bool covers(const CommandGrant& grant, std::string_view window_label, std::string_view webview_label,
                       const CallOrigin& origin);

    static std::string refusal(std::string_view command_key) {
        return "Command " + std::string(command_key) + " not allowed by ACL";
    }
};

// Builds the compiled-in table (throws when a pattern does not compile).
PermissionTable build_permission_table();

// The program's one table, built on first use.
const PermissionTable& permission_table();

}  // namespace veltrano::config
