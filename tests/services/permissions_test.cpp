/*
 * Checks the built-in permission table and the glob patterns that its window labels are matched
 * with. The first test pins the shape of the data: the number of keys and groups, the grant behind
 * each key and the scope records that grants refer to by number. The second asks the same table
 * for decisions, from window label, command key and call origin to allowed or refused. The last
 * two try the patterns alone, for their matching rules and for their cost on long text. A change
 * to the table's grants has to be matched by the counts here.
 */
#include <gtest/gtest.h>

#include <set>

#include "config/permissions.hpp"

using veltrano::config::CallOrigin;
using veltrano::config::GlobPattern;
using veltrano::config::PermissionTable;
using veltrano::config::permission_table;

TEST(PermissionTable, HoldsItsKeysInTwelveGroupsWithOneLocalGrantEach) {
    const PermissionTable& t = permission_table();
    ASSERT_EQ(t.grants.size(), 111u);
    std::set<std::string> groups;
    for (const auto& [key, grants] : t.grants) {
        ASSERT_TRUE(key.starts_with("plugin:")) << key;
        // The prefix "plugin:" is 7 characters long, so in "plugin:fs|remove" the bar stands at 9
        // and the group is the 9 - 7 = 2 characters "fs".
        groups.insert(key.substr(7, key.find('|') - 7));
        // Has to stop the test on failure, since front() on an empty list is undefined.
        ASSERT_EQ(grants.size(), 1u) << key;
        const auto& g = grants.front();
        EXPECT_EQ(g.origin, veltrano::config::Origin::Local);
        ASSERT_EQ(g.windowPatterns.size(), 2u);
        EXPECT_EQ(g.windowPatterns[0].text(), "console");
        EXPECT_EQ(g.windowPatterns[1].text(), "main");
        EXPECT_TRUE(g.webviewPatterns.empty());
        // The scope number is optional and leads to a record of scopeOf, checked after the loop: 1
        // for removing files, 2 for starting programs. The other keys must carry none.
        if (key == "plugin:fs|remove") EXPECT_EQ(g.scopeNumber, 1u);
        else if (key == "plugin:shell|spawn") EXPECT_EQ(g.scopeNumber, 2u);
        else EXPECT_FALSE(g.scopeNumber) << key;
    }
    EXPECT_EQ(groups.size(), 12u);
    EXPECT_TRUE(t.denials.empty());
    EXPECT_EQ(t.scopeOf(1).allow.front(), "**/*");
    EXPECT_EQ(t.scopeOf(2).allow.size(), 3u);
    // The doubled backslash is C++ escaping. The pattern itself is \S+, one or more characters
    // that are not white space.
    EXPECT_EQ(t.scopeOf(2).allow[2]["args"][0]["validator"], "\\S+");
    ASSERT_NE(t.groupScopeOf("fs"), nullptr);
    EXPECT_EQ(t.groupScopeOf("fs")->allow.front(), "**/*");
    // The spawn grant has a scope of its own, but that does not give its group one.
    EXPECT_EQ(t.groupScopeOf("shell"), nullptr);
}

// Most refused rows are near misses of a granted pair: other case, one letter more or less, a
// trailing blank. They would pass if labels or keys were trimmed, case-folded or compared by
// prefix.
TEST(PermissionTable, AdmitsByExactWindowLabelAndLocalOriginOnly) {
    const PermissionTable& t = permission_table();
    struct Case {
        const char* window;
        const char* key;
        bool allowed;
    } cases[] = {
        {"main", "plugin:fs|write_text_file", true},
        {"console", "plugin:fs|write_text_file", true},
        {"Main", "plugin:fs|write_text_file", false},
        {"main2", "plugin:fs|write_text_file", false},
        {"", "plugin:fs|write_text_file", false},
        {"mai", "plugin:fs|write_text_file", false},
        {"main", "plugin:window|set_title", false},     // not granted
        {"console", "plugin:window|set_title", false},
        {"main", "plugin:menu|set_as_help_menu_for_nsapp", true},
        {"main", "plugin:app|shell_version", true},
        {"main", "plugin:fs|real_path", true},
        {"main", "plugin:fs|identity", true},
        {"main", "plugin:fs|claim", true},
        {"console", "plugin:fs|release_claim", true},
        {"main", "plugin:fs|lock_run_folder", true},
        {"main", "plugin:fs|unlock_run_folder", true},
        {"main", "plugin:fs|run_folder_locked", true},
        {"main", "plugin:fs|claimed_path", true},
        {"main", "plugin:fs|write_claimed_file", true},
        {"main", "log", false},                          // host commands never reach the table
        {"main", "plugin:fs|write_text_file ", false},
        {"main", "plugin:FS|write_text_file", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.allows(c.window, c.key), c.allowed) << c.window << " " << c.key;
    }
    EXPECT_FALSE(t.allows("main", "plugin:fs|exists", CallOrigin::remote("https://example.com/")));
    EXPECT_EQ(PermissionTable::refusal("plugin:fs|write_text_file"),
              "Command plugin:fs|write_text_file not allowed by ACL");
    // A web view labelled like a granted window does not help: no grant has web-view patterns.
    EXPECT_TRUE(t.grantsFor("plugin:fs|exists", "other", "main", CallOrigin::local()).empty());
    // Only the remove grant names a scope, so it yields one record and exists yields an empty
    // list.
    ASSERT_EQ(t.scopesFor("plugin:fs|remove", "console").size(), 1u);
    EXPECT_TRUE(t.scopesFor("plugin:fs|exists", "console").empty());
}

TEST(GlobPattern, MatchesWholeTextCaseSensitively) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"main", "main", true},           {"main", "Main", false},
        {"main", "mainx", false},         {"main", "xmain", false},
        {"**/*", "/home/u/p/.vtcache", true},
        {"**/*", "/home/u/p/simulations/run 1/qliondat", true},
        {"**/*", ".hidden", true},        {"**/*", "/", true},
        {"**/*", "relative/name", true},  {"*", "a/b", false},
        {"*", ".dot", true},              {"a?c", "abc", true},
        {"a?c", "a/c", false},            {"win-[0-9]", "win-7", true},
        {"win-[0-9]", "win-x", false},    {"win-[!0-9]", "win-x", true},
        {"/a/**", "/a/b/c", true},        {"/a/**/z", "/a/z", true},
        {"/a/**/z", "/a/b/c/z", true},    {"/a/**/z", "/a/b/cz", false},
        {"*.txt", "notes.txt", true},     {"*.txt", "notes.TXT", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GlobPattern(c.pattern).matches(c.text), c.match) << c.pattern << " ~ " << c.text;
    }
    // An unclosed bracket is reported when the pattern is built, not at the first match.
    EXPECT_THROW(GlobPattern("[abc"), std::invalid_argument);
}

TEST(GlobPattern, LongPathsStayLinear) {
    // Many stars over a long text would explode a backtracking matcher.
    const GlobPattern p("*a*a*a*a*a*a*a*a*b");
    // The text has no b, so a backtracking matcher would try every way to place eight letters
    // among 5000 before giving up. No time is measured: a slow matcher shows as a test that does
    // not end.
    EXPECT_FALSE(p.matches(std::string(5000, 'a')));
}
