/*
 * Exercises the page table on small in-memory tables: lookup, decompression, damaged streams and
 * script digests. The fixture collects paths and streams, and its table() sorts them into entries
 * that point into the fixture's own strings, so a fixture has to outlive the table taken from it.
 * Two generators supply text whose plain or compressed size makes decoding run through more than
 * one buffer.
 */
#include <gtest/gtest.h>

#include <string>

using namespace std::literals;

#include "tests/pages/brotli_fixture.hpp"

namespace veltrano::config {
namespace {

using testing::brotli;
using testing::TableFixture;
using testing::text;

// Large enough to take many 4,096-byte windows both ways, and compressible enough that the
// output outgrows the buffer reserved at the compressed size.
std::string big_text() {
    std::string s;
    // The numbers run 0, 919, 838 and so on while the words around them repeat, which keeps the
    // text compressible. About 14,000 lines are needed, so the product stays well within int.
    for (int i = 0; s.size() < 300'000; ++i) s += "line " + std::to_string(i * 7919 % 1000) + " of the page\n";
    return s;
}

// Hardly compressible: its stream spans several input windows.
std::string noisy_text() {
    std::string s;
    std::uint32_t x = 12345;
    while (s.size() < 60'000) {
        // Unsigned arithmetic wraps modulo 2^32, so every run yields the same text. The shift
        // below drops the low bits, which repeat with a short period in such a generator.
        x = x * 1664525u + 1013904223u;
        s += std::to_string(x >> 8) + ' ';
    }
    return s;
}

TEST(AssetTable, DecompressesExactlyAndAnewOnEachCall) {
    const std::string big = big_text();
    TableFixture f;
    f.file("/big.js", big).file("/empty.txt", "").file("/index.html", "<p>shell</p>");
    const AssetTable t = f.table();

    auto first = t.get("/big.js");
    ASSERT_TRUE(first);
    EXPECT_EQ(text(*first), big);
    auto second = t.get("/big.js");
    ASSERT_TRUE(second);
    EXPECT_NE(first->data(), second->data());  // a buffer of its own each time
    EXPECT_EQ(*first, *second);

    auto empty = t.get("/empty.txt");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(text(*t.get("/index.html")), "<p>shell</p>");
}

TEST(AssetTable, LooksUpExactBytesOnly) {
    TableFixture f;
    f.file("/favicon.png", "png").file("/a/b.css", "css").file("/index.html", "shell");
    const AssetTable t = f.table();
    // The sv suffix keeps the zero byte in "/favicon.png\0", making it 13 bytes long. As a plain C
    // string it would end before that byte and match the real entry.
    for (std::string_view miss : std::initializer_list<std::string_view>{"/Favicon.png", "favicon.png", "/favicon.png/", "/favicon.pn", "/favicon.png\0"sv, "",
                                  "/", "/a", "/a/", "/a/b.css "}) {
        EXPECT_FALSE(t.get(miss)) << "'" << miss << "'";
    }
    EXPECT_TRUE(t.get("/a/b.css"));
    EXPECT_EQ(t.size(), 3u);
    // The files were added out of order, so this holds only because they were sorted: /a/b.css,
    // /favicon.png, /index.html.
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end(), [](auto& a, auto& b) { return a.path < b.path; }));
}

TEST(AssetTable, DamagedStreamsAnswerAbsent) {
    const std::string noisy = noisy_text();
    const std::string good = brotli(noisy);
    ASSERT_GT(good.size(), 8000u);  // so that the damage falls beyond the first input window

    std::string flipped = good;
    // Inverts bytes 5000 to 5099, which the size check above guarantees to exist.
    for (std::size_t i = 5000; i < 5100; ++i) flipped[i] = char(~flipped[i]);
    std::string garbage = good;
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = char(i * 131 + 7);

    const struct {
        const char* name;
        std::string stream;
    } cases[] = {
        {"truncated by one byte", good.substr(0, good.size() - 1)},
        {"truncated in the second window", good.substr(0, 5000)},
        {"cut to nothing", ""},
        {"bytes flipped", flipped},
        {"not Brotli at all", garbage},
        {"stray bytes after the end", good + "xyz"},
    };
    for (const auto& c : cases) {
        TableFixture f;
        // An intact neighbour shows that a failed decode spoils only the damaged entry.
        f.raw("/damaged.js", c.stream).raw("/good.js", good);
        const AssetTable t = f.table();
        EXPECT_FALSE(t.get("/damaged.js")) << c.name;
        EXPECT_EQ(t.get("/good.js"), std::vector<std::uint8_t>(noisy.begin(), noisy.end())) << c.name;
    }
}

TEST(AssetTable, ScriptDigestsThenThoseOfThePage) {
    static constexpr ScriptDigest all[] = {{ScriptDigest::Kind::Script, "'sha256-a'"},
                                           {ScriptDigest::Kind::Script, "'sha256-b'"}};
    static constexpr ScriptDigest own[] = {{ScriptDigest::Kind::Style, "'sha256-c'"}};
    static constexpr PageDigests pages[] = {{"/console.html", own}};
    // The entry list is empty, so digests are answered by path alone, without a file of that name
    // in the table.
    const AssetTable t({}, all, pages);

    const auto plain = t.scriptDigests("/index.html");
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].text, "'sha256-a'");
    EXPECT_EQ(plain[1].text, "'sha256-b'");

    // Two shared digests and one of the page's own make three, with the own one last at index 2.
    const auto console = t.scriptDigests("/console.html");
    ASSERT_EQ(console.size(), 3u);
    EXPECT_EQ(console[2].text, "'sha256-c'");
    EXPECT_EQ(console[2].kind, ScriptDigest::Kind::Style);

    EXPECT_EQ(AssetTable({}, {}).scriptDigests("/index.html").size(), 0u);
}

}  // namespace
}  // namespace veltrano::config
