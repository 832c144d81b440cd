/*
 * Checks the SHA-256, Base64 and inline script helpers against fixed answers. Digests are turned
 * into hex for comparison, both for one-shot hashing and for hashing in pieces. The later tests
 * cover the remaining steps from a page to a policy entry: cutting script text out of HTML,
 * encoding a digest and wrapping it in quotes with its prefix.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/pages/digest.hpp"

namespace veltrano::config {
namespace {

// Views the characters without copying, so the string behind the view must outlive the span.
std::span<const std::uint8_t> bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

std::string hex(const Sha256Digest& d) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // High half first: 0xba becomes "ba".
    for (auto b : d) out += {digits[b >> 4], digits[b & 15]};
    return out;
}

TEST(Sha256, KnownVectors) {
    struct Case {
        std::string input;
        const char* expected;
    };
    // The runs of "a" sit around the padding limit. Padding takes at least one marker byte and an
    // 8-byte length, so 55 bytes just fill a 64-byte block (55 + 1 + 8), 56 spill into a second,
    // and 64 leave no room at all.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(Sha256::of(bytes(c.input))), c.expected) << c.input.size() << " bytes";
}

TEST(Sha256, PiecewiseUpdatesMatchOneShot) {
    // One million "a", fed in pieces that straddle the 64-byte blocks.
    const std::string million(1'000'000, 'a');
    Sha256 h;
    std::size_t at = 0, piece = 1;
    while (at < million.size()) {
        const std::size_t n = std::min(piece, million.size() - at);
        h.update(bytes(std::string_view(million).substr(at, n)));
        at += n;
        // Sizes go 1, 4, 13, 40, 121, 364, 93 and so on. The final + 1 keeps them between 1 and
        // 1000, so the loop always advances.
        piece = piece * 3 % 1000 + 1;
    }
    EXPECT_EQ(hex(h.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Base64, Rfc4648Vectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(base64(bytes(in)), out) << in;
    // These 24 bits split into 62, 63, 62, 63, the two values whose characters differ between the
    // standard and the URL-safe alphabet.
    const std::uint8_t high[] = {0xfb, 0xff, 0xbf};
    EXPECT_EQ(base64(high), "+/+/");
}

TEST(InlineScripts, TheTextOfEveryScriptWithoutAnAddress) {
    // Tag names match in either case and must match whole, and a closing tag may hold a space.
    // Whitespace inside a script is kept, because a digest covers the exact bytes.
    const std::pair<std::string_view, std::vector<std::string>> cases[] = {
        {"<p>none</p>", {}},
        {"<div><script>\n\t{ start(); }\n</script></div>", {"\n\t{ start(); }\n"}},
        {"<SCRIPT type=\"module\">a()</Script ><script>b()</script>", {"a()", "b()"}},
        {"<script src=\"/x.js\"></script><script>c()</script>", {"c()"}},
        {"<scripts>not a script</scripts><script>d()</script>", {"d()"}},
        {"<script>", {}},                 // never closed
        {"<script>e()</scrip>", {}},        // nor here
    };
    for (const auto& [html, scripts] : cases) EXPECT_EQ(inline_scripts(html), scripts) << html;
}

TEST(ScriptDigestText, QuotedBase64OfTheDigest) {
    EXPECT_EQ(script_digest_text(bytes("")), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    // Eight characters for the opening quote and "sha256-", 44 for the Base64 of 32 bytes, and one
    // closing quote make 53.
    EXPECT_EQ(script_digest_text(bytes("abc")).size(), 53u);
}

}  // namespace
}  // namespace veltrano::config
