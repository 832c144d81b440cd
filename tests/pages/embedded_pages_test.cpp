// Invariants of this build's page table (its counts and names are whatever the page build made).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "config/asset_table.hpp"
#include "config/pages/digest.hpp"
#include "platform/pages/page_service.hpp"

namespace veltrano::config {
namespace {

constexpr std::string_view origin = "veltrano://localhost";

// Records a failure for an absent path but still returns, with an empty vector, so the calling
// test goes on. ASSERT macros cannot be used here because they need a function returning void.
std::vector<std::uint8_t> must_get(std::string_view path) {
    auto bytes = embedded_pages().get(path);
    EXPECT_TRUE(bytes) << path;
    return bytes.value_or(std::vector<std::uint8_t>{});
}

TEST(EmbeddedPages, EveryEntryDecompressesAndPathsAreSortedAndUnique) {
    const AssetTable& t = embedded_pages();
    ASSERT_GT(t.size(), 0u);
    std::string_view previous;
    for (const AssetEntry& e : t) {
        EXPECT_TRUE(e.path.starts_with('/')) << e.path;
        // Strictly less proves order and uniqueness in one step: a repeated path would compare
        // equal and fail. The empty starting view sorts before any path.
        EXPECT_LT(previous, e.path);
        previous = e.path;
        EXPECT_TRUE(t.get(e.path)) << e.path;
    }
    // These paths are required by name, whatever else the page build produced.
    for (std::string_view p : {"/index.html", "/preprocessor.html", "/results.html", "/console.html", "/favicon.png",
                               "/_app/version.json", "/_app/env.js"})
        EXPECT_TRUE(t.get(p)) << p;
}

TEST(EmbeddedPages, RouteRequestsAnswerTheSameShell) {
    const auto shell = must_get("/index.html");
    ASSERT_FALSE(shell.empty());
    // Besides real routes, the list holds a trailing slash, an unknown name, a wrongly cased file
    // and a missing script. Each gets the shell with status 200, not an error.
    for (std::string_view url : {"/", "/index.html", "/console", "/results/", "/preprocessor", "/nothing",
                                 "/Favicon.png", "/console.html", "/_app/nothing.js"}) {
        const platform::PageResponse r = platform::serve_page(embedded_pages(), url, origin);
        EXPECT_EQ(r.status, 200) << url;
        EXPECT_EQ(r.media_type, "text/html") << url;
        EXPECT_EQ(r.body, shell) << url;
        EXPECT_TRUE(r.headers.empty()) << url;  // no content security policy, nothing else
    }
    // In contrast, a path that matches a file exactly is answered with that file and its own media
    // type.
    const platform::PageResponse icon = platform::serve_page(embedded_pages(), "/favicon.png", origin);
    EXPECT_EQ(icon.media_type, "image/png");
    // Keeps the eight-byte signature read below within the body.
    ASSERT_GE(icon.body.size(), 8u);
    EXPECT_EQ(std::string(icon.body.begin(), icon.body.begin() + 8), "\x89PNG\r\n\x1a\n");
}

TEST(EmbeddedPages, IdenticalFilesShareOneStream) {
    std::map<std::vector<std::uint8_t>, const std::uint8_t*> stream_of;
    for (const AssetEntry& e : embedded_pages()) {
        // Keyed by decompressed content. The first entry with some content records its stream, and
        // try_emplace leaves that record alone for later ones, which must then point to the same
        // address.
        auto [it, fresh] = stream_of.try_emplace(must_get(e.path), e.data);
        EXPECT_EQ(it->second, e.data) << e.path << " has the content of another entry but a stream of its own";
    }
    std::set<const std::uint8_t*> distinct;
    for (const AssetEntry& e : embedded_pages()) distinct.insert(e.data);
    // The loop above cannot see one stream serving two contents, but the counts can: that would
    // give one distinct address against two contents.
    EXPECT_EQ(distinct.size(), stream_of.size());  // and different files never share one

    const auto shell = must_get("/index.html");
    for (std::string_view p : {"/preprocessor.html", "/results.html", "/console.html"}) EXPECT_EQ(must_get(p), shell) << p;
}

TEST(EmbeddedPages, ScriptDigestsCoverEveryScriptInPathOrder) {
    const AssetTable& t = embedded_pages();
    std::vector<std::string> expected;
    for (const AssetEntry& e : t) {
        // The table is walked in path order, so the expected digests come out in the order the
        // comparison by index below relies on.
        if (!e.path.ends_with(".js")) continue;
        const auto bytes = must_get(e.path);
        expected.push_back(script_digest_text(bytes));
    }
    // Those every page shares (a page's own follow them: below).
    const auto digests = t.scriptDigests("");
    // Stops the test on a mismatch, since the loop below indexes both lists with one counter.
    ASSERT_EQ(digests.size(), expected.size());
    ASSERT_FALSE(digests.empty());
    for (std::size_t i = 0; i < digests.size(); ++i) {
        EXPECT_EQ(digests[i].kind, ScriptDigest::Kind::Script);
        EXPECT_EQ(digests[i].text.size(), 53u);
        // A 32-byte digest leaves two bytes in its last Base64 group, hence exactly one "=" before
        // the closing quote.
        EXPECT_TRUE(digests[i].text.starts_with("'sha256-") && digests[i].text.ends_with("='")) << digests[i].text;
        EXPECT_EQ(digests[i].text, expected[i]) << i;
    }
    const std::string env = script_digest_text(must_get("/_app/env.js"));
    EXPECT_NE(std::find_if(digests.begin(), digests.end(), [&](const ScriptDigest& d) { return d.text == env; }),
              digests.end());
}

// Each route shell's inline bootstrap script has its digest, for that page alone; a policy of the
// digests then admits every script the pages ship, and the served shell carries one.
TEST(EmbeddedPages, EachPageHasTheDigestsOfItsInlineScripts) {
    const AssetTable& t = embedded_pages();
    const std::vector<ScriptDigest> common = t.scriptDigests("");
    // Entries that are not HTML are checked too: they must get the shared digests and nothing
    // more.
    for (const AssetEntry& e : t) {
        std::vector<std::string> expected;
        for (const ScriptDigest& d : common) expected.emplace_back(d.text);
        if (e.path.ends_with(".html")) {
            // Found here by its own markers: the bootstrap sits between the document's one pair.
            const std::vector<std::uint8_t> html = must_get(e.path);
            const std::string text(html.begin(), html.end());
            const std::size_t open = text.find("<script>"), close = text.find("</script>");
            ASSERT_NE(open, std::string::npos) << e.path;
            // Together with the check above, this leaves exactly one script, so exactly one digest
            // is added to the expected list.
            ASSERT_EQ(text.find("<script", open + 1), std::string::npos) << e.path << " has another script";
            // 8 is the length of "<script>". The text is taken untrimmed, as one changed space
            // would give another digest.
            const std::string bootstrap = text.substr(open + 8, close - open - 8);
            expected.push_back(script_digest_text({reinterpret_cast<const std::uint8_t*>(bootstrap.data()), bootstrap.size()}));
        }
        std::vector<std::string> digests;
        for (const ScriptDigest& d : t.scriptDigests(e.path)) digests.emplace_back(d.text);
        EXPECT_EQ(digests, expected) << e.path;
    }
    // An unknown path still gets the shared digests.
    EXPECT_EQ(t.scriptDigests("/not-a-page.html").size(), common.size());

    const std::optional<std::string> policy = "script-src 'self'";
    // The request names the route, yet the digests expected in its policy are those of
    // /results.html, each appended to the given policy after a space.
    const platform::PageResponse r = platform::serve_page(t, "/results", origin, policy);
    ASSERT_EQ(r.headers.size(), 1u);
    std::string sources = "script-src 'self'";
    for (const ScriptDigest& d : t.scriptDigests("/results.html")) sources += " " + std::string(d.text);
    EXPECT_EQ(r.headers[0].second, sources);
}

TEST(PageGenerator, MissingPageBuildFailsWithAClearMessage) {
    const char* build = std::getenv("VELTRANO_BUILD_DIR");
    if (build == nullptr) GTEST_SKIP() << "run through CTest";
    // Sends the error stream into the pipe too, so the message is caught whichever stream it is
    // written to.
    const std::string command = std::string(build) + "/tools/generate_pages /nonexistent/ui/build /dev/null 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) output += buf;
    // Called only once the output has been read to its end, so the generator cannot stall on a
    // full pipe. The status is nonzero for a failing exit code as well as for a death by signal.
    const int status = pclose(p);
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("make ui"), std::string::npos) << output;
}

// A page build whose output is the same leaves the table as it is (so nothing is compiled or
// linked again); a changed page rewrites it.
TEST(PageGenerator, LeavesAnUnchangedTableAsItIs) {
    namespace fs = std::filesystem;
    const char* build = std::getenv("VELTRANO_BUILD_DIR");
    if (build == nullptr) GTEST_SKIP() << "run through CTest";
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("veltrano-pages-" + std::to_string(::getpid()));
    fs::create_directories(dir / "pages");
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before the generator reads it.
    const auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
    write(dir / "pages" / "index.html", "<!doctype html><p>one</p>");
    const fs::path table = dir / "pages_data.cpp";
    const std::string command = std::string(build) + "/tools/generate_pages " + (dir / "pages").string() + " " +
                                table.string() + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Moving the table's time back an hour makes a rewrite show up even if both runs fall within
    // one tick of the file system's clock.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(table, old_time);

    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(fs::last_write_time(table), old_time) << "the same table was written again";

    // "two" is as long as "one", so comparing sizes alone would miss this change.
    write(dir / "pages" / "index.html", "<!doctype html><p>two</p>");
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(fs::last_write_time(table), old_time) << "a changed page left the table as it was";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace veltrano::config
