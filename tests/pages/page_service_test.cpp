/*
 * Checks how a request URL becomes an answer: serve_page looks the path up in an asset table, and
 * the tests compare status, media type, headers and body. Each serving test builds its own table
 * through TableFixture, so the cases share nothing but the origin constant. The helpers behind
 * that path, percent_decode, media_type_for and with_script_digests, also get tables of their own,
 * so a failure there points at the step that broke.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/pages/page_service.hpp"
#include "tests/pages/brotli_fixture.hpp"

namespace veltrano::platform {
namespace {

using testing::TableFixture;
using testing::text;

// Passed to each serve_page call, but among the answers whose headers are fully checked it comes
// back only in the 500 one, as Access-Control-Allow-Origin.
constexpr std::string_view origin = "veltrano://localhost";

// Finds a header whatever the case of its stored name. Only the stored name is lowered, so `name`
// must be given in lower case or nothing matches.
bool has_header(const PageResponse& r, std::string_view name) {
    for (const auto& [k, v] : r.headers) {
        std::string lower;
        // std::tolower is undefined for negative values, which a plain char above 0x7F can be,
        // hence the cast.
        for (char c : k) lower += char(std::tolower(static_cast<unsigned char>(c)));
        if (lower == name) return true;
    }
    return false;
}

// The lookup tries the path itself, then path + ".html", then path + "/index.html", and last
// "/index.html". The names overlap to show the order: x exists in all three forms, y in two, z in
// one.
TEST(ServePage, FallbacksInOrder) {
    TableFixture f;
    f.file("/index.html", "shell")
        .file("/x", "x itself")
        .file("/x.html", "x.html")
        .file("/x/index.html", "x/index")
        .file("/y.html", "y.html")
        .file("/y/index.html", "y/index")
        .file("/z/index.html", "z/index")
        .file("/a b.html", "spaced")
        .file("/\xC3\xA9.js", "accented")
        .file("/_app/version.json", "{}");
    const config::AssetTable t = f.table();

    // `type` follows the asset served, not the URL: "/y" is text/html because y.html answers.
    // Escapes are decoded before the lookup, so "%2F" works as a separator, and names are
    // case-sensitive, so "/X" misses "/x" and gets the shell.
    const struct {
        const char* url;
        const char* body;
        const char* type;
    } cases[] = {
        {"/", "shell", "text/html"},
        {"", "shell", "text/html"},
        {"/index.html", "shell", "text/html"},
        {"/x", "x itself", "application/octet-stream"},
        {"/x/", "x itself", "application/octet-stream"},  // one final "/" dropped
        {"/y", "y.html", "text/html"},
        {"/y/", "y.html", "text/html"},
        {"/z", "z/index", "text/html"},
        {"/z//", "shell", "text/html"},  // only one "/" is dropped
        {"/nothing", "shell", "text/html"},
        {"/X", "shell", "text/html"},
        {"/a%20b", "spaced", "text/html"},
        {"/%C3%A9.js", "accented", "text/javascript"},
        {"/%c3%a9.js", "accented", "text/javascript"},
        {"/_app/version.json", "{}", "application/json"},
        {"/_app%2Fversion.json", "{}", "application/json"},
        {"/../index.html", "shell", "text/html"},
    };
    for (const auto& c : cases) {
        const PageResponse r = serve_page(t, c.url, origin);
        EXPECT_EQ(r.status, 200) << c.url;
        EXPECT_EQ(text(r.body), c.body) << c.url;
        EXPECT_EQ(r.media_type, c.type) << c.url;
        // No policy is passed here, so even the HTML answers must come without the header.
        EXPECT_FALSE(has_header(r, "content-security-policy")) << c.url;
    }
}

TEST(ServePage, AnHtmlAnswerCarriesThePolicyWithThePagesScriptDigests) {
    TableFixture f;
    f.file("/index.html", "shell").file("/app.js", "js").file("/style.css", "css");
    const config::AssetTable t = f.table();
    const std::optional<std::string> policy = "script-src 'self'";
    // Built with the same function serve_page is held to, so this test fixes which page's digests
    // are used and when; the exact text is fixed by the ScriptDigests test.
    const std::string expected = with_script_digests(*policy, t.scriptDigests("/index.html"));
    // "/nothing" and "/console/" fall back to the index, so they must carry the digests of
    // "/index.html".
    for (const char* url : {"/", "/index.html", "/nothing", "/console/"}) {
        const PageResponse r = serve_page(t, url, origin, policy);
        // Stops the test before headers[0] would be read from an empty vector.
        ASSERT_EQ(r.headers.size(), 1u) << url;
        EXPECT_EQ(r.headers[0], (std::pair<std::string, std::string>{"Content-Security-Policy", expected})) << url;
    }
    for (const char* url : {"/app.js", "/style.css"}) EXPECT_TRUE(serve_page(t, url, origin, policy).headers.empty()) << url;
}

// Script digests are appended, in order, to the sources of the script-src directive; the Style
// digest is left out. Without such a directive one is added at the end, and script-src-elem does
// not count as one.
TEST(ScriptDigests, GoIntoThePolicysScriptSources) {
    using config::ScriptDigest;
    const std::vector<ScriptDigest> digests = {
        {ScriptDigest::Kind::Script, "'sha256-a='"}, {ScriptDigest::Kind::Style, "'sha256-s='"}, {ScriptDigest::Kind::Script, "'sha256-b='"}};
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"script-src 'self'", "script-src 'self' 'sha256-a=' 'sha256-b='"},
        {"script-src 'self' ", "script-src 'self' 'sha256-a=' 'sha256-b=' "},
        {"default-src 'self'; script-src 'self'; object-src 'none'",
         "default-src 'self'; script-src 'self' 'sha256-a=' 'sha256-b='; object-src 'none'"},
        {"script-src-elem 'none'; script-src", "script-src-elem 'none'; script-src 'sha256-a=' 'sha256-b='"},
        {"object-src 'none';", "object-src 'none'; script-src 'sha256-a=' 'sha256-b='"},
        {"", "script-src 'sha256-a=' 'sha256-b='"},
    };
    for (auto [policy, out] : cases) EXPECT_EQ(with_script_digests(policy, digests), out) << policy;
}

// An index that cannot be decompressed counts as missing, so the last fallback fails too.
TEST(ServePage, WithoutIndexAnswers500NamingThePath) {
    TableFixture f;
    f.file("/favicon.png", "png").raw("/index.html", "damaged");  // present but does not decompress
    const config::AssetTable t = f.table();

    // The message names the decoded path without its leading slash and one final slash; "/" is
    // named as index.html.
    const std::pair<const char*, const char*> cases[] = {
        {"/nothing", "asset not found: nothing"},
        {"/", "asset not found: index.html"},
        {"/deep/path/", "asset not found: deep/path"},
        {"/a%20b", "asset not found: a b"},
    };
    for (auto [url, body] : cases) {
        const PageResponse r = serve_page(t, url, origin);
        EXPECT_EQ(r.status, 500) << url;
        EXPECT_EQ(r.media_type, "text/plain") << url;
        EXPECT_EQ(text(r.body), body) << url;
        ASSERT_EQ(r.headers.size(), 1u) << url;
        EXPECT_EQ(r.headers[0].first, "Access-Control-Allow-Origin");
        EXPECT_EQ(r.headers[0].second, origin);
    }
    // An asset found directly does not depend on the index.
    EXPECT_EQ(serve_page(t, "/favicon.png", origin).status, 200);
}

// Escapes become bytes first, then invalid UTF-8 in the result becomes U+FFFD. A truncated but so
// far valid sequence gives one replacement, as E2 82 does; bytes that cannot belong together give
// one each, as C0 AF does.
TEST(PercentDecode, EscapesAndInvalidUtf8) {
    const std::string fffd = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain/path.js", "plain/path.js"},
        {"a%20b", "a b"},
        {"%2f%2F", "//"},
        {"%41%6a", "Aj"},
        {"100%", "100%"},      // incomplete escapes stay as written
        {"%4", "%4"},
        {"%zz%4g", "%zz%4g"},
        {"%%41", "%A"},
        {"%C3%A9", "\xC3\xA9"},
        {"\xC3\xA9", "\xC3\xA9"},  // raw UTF-8 passes through
        {"%E2%82%AC", "\xE2\x82\xAC"},
        {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
        {"%FF", fffd},
        {"%C3", fffd},
        {"%C3x", fffd + "x"},
        {"%E2%82", fffd},            // one truncated sequence, one replacement
        {"%E2%82%E2%82%AC", fffd + "\xE2\x82\xAC"},
        {"%C0%AF", fffd + fffd},     // overlong
        {"%ED%A0%80", fffd + fffd + fffd},  // surrogate
        {"%F4%90%80%80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
        {"%80abc", fffd + "abc"},
        {"%00", std::string(1, '\0')},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}

// The text after the last dot decides, compared case-sensitively: "start.Ab12Cd34.js" is a script,
// while "/page.HTML" and the dotless "/html" get the default type.
TEST(MediaType, ByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},
        {"/_app/immutable/entry/start.Ab12Cd34.js", "text/javascript"},
        {"/worker.mjs", "text/javascript"},
        {"/_app/immutable/assets/0.Dm6INt4U.css", "text/css"},
        {"/_app/version.json", "application/json"},
        {"/favicon.png", "image/png"},
        {"/logo.svg", "image/svg+xml"},
        {"/font.woff2", "font/woff2"},
        {"/data.bin", "application/octet-stream"},
        {"/noextension", "application/octet-stream"},
        {"/page.HTML", "application/octet-stream"},
        {"/html", "application/octet-stream"},
    };
    for (auto [path, type] : cases) EXPECT_EQ(media_type_for(path), type) << path;
}

}  // namespace
}  // namespace veltrano::platform
