/*
 * Checks the pieces that tie the pages to the native side: the command key, the origin test, the
 * splitting of plugin command names and the script given to a page. A key starts as random bytes
 * and becomes text through z85_encode; comparing keys and writing one into the script are tried
 * with fixed texts. The script is only searched as text, never run.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/bridge.hpp"
#include "platform/shell.hpp"

namespace veltrano::platform {
namespace {

// Four bytes, read as one big-endian number, become five base-85 digits, highest first. 0xFFFFFFFF
// gives 82, 23, 54, 12, 0, which the alphabet spells %nSc0.
TEST(Z85, EncodesTheReferenceVector) {
    const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(hello), "HelloWorld");
    const std::uint8_t zeros[4] = {0, 0, 0, 0};
    const std::uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(z85_encode(zeros), "00000");
    EXPECT_EQ(z85_encode(ones), "%nSc0");
}

TEST(CommandKey, DrawsTwentyCharactersFreshEachTime) {
    std::set<std::string> keys;
    for (int i = 0; i < 4; ++i) {
        const auto bytes = draw_key_bytes(system_random, urandom_random);
        ASSERT_TRUE(bytes);
        const std::string key = z85_encode(*bytes);
        // Five characters stand for four bytes, so 20 characters carry 16 random bytes.
        EXPECT_EQ(key.size(), 20u);
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 4u);
}

// The second source is asked only when the first fails, so the count stays at 1 after a draw that
// system_random fills. When both fail there is no key at all, not a weaker one.
TEST(CommandKey, FallsBackOnlyToTheSecondCryptographicSource) {
    int fallback_calls = 0;
    const RandomSource failing = [](std::span<std::uint8_t>) { return false; };
    const RandomSource counting = [&](std::span<std::uint8_t> out) {
        ++fallback_calls;
        return urandom_random(out);
    };
    EXPECT_TRUE(draw_key_bytes(failing, counting));
    EXPECT_EQ(fallback_calls, 1);
    EXPECT_TRUE(draw_key_bytes(system_random, counting));
    EXPECT_EQ(fallback_calls, 1);
    EXPECT_FALSE(draw_key_bytes(failing, failing));
}

TEST(CommandKey, ComparesWholeKeysOnly) {
    const std::string key = "abcdefghij0123456789";
    EXPECT_TRUE(keys_equal(key, key));
    // The last text has a zero byte at index 10. Its length is given as 20 because the string
    // would otherwise end at that byte, and the literal is split so that the digits after \0 are
    // not read as part of the escape.
    for (const std::string& other : std::vector<std::string>{"", "abcdefghij012345678", "abcdefghij01234567890", "Abcdefghij0123456789",
                                    "abcdefghij012345678X", std::string("abcdefghij\0" "123456789", 20)})
        EXPECT_FALSE(keys_equal(other, key)) << other;
}

// The slash after the host is required: it ends the name, so localhost.evil does not pass as
// localhost. The match starts at the first character and is case-sensitive.
TEST(Origin, OnlyThePrivateSchemeHost) {
    for (const char* uri : {"veltrano://localhost/", "veltrano://localhost/preprocessor", "veltrano://localhost/a?b#c"})
        EXPECT_TRUE(is_private_origin(uri)) << uri;
    for (const char* uri : {"", "veltrano://localhost", "veltrano://localhost.evil/", "veltrano://other/", "https://localhost/",
                            "about:blank", "VELTRANO://localhost/", "file:///veltrano://localhost/"})
        EXPECT_FALSE(is_private_origin(uri)) << uri;
}

// The first bar splits, so later bars stay in the command; an empty group or command is refused.
TEST(PluginNames, SplitIntoGroupAndCommand) {
    EXPECT_EQ(split_plugin_command("plugin:fs|read_text_file"), (std::pair<std::string_view, std::string_view>{"fs", "read_text_file"}));
    EXPECT_EQ(split_plugin_command("plugin:a|b|c"), (std::pair<std::string_view, std::string_view>{"a", "b|c"}));
    for (const char* bad : {"plugin:", "plugin:fs", "plugin:|x", "plugin:fs|", "log", "Plugin:fs|x"})
        EXPECT_FALSE(split_plugin_command(bad)) << bad;
}

TEST(BridgeScript, KeepsTheKeyInsideOneStringLiteral) {
    EXPECT_EQ(js_string_literal("a\"b\\c\n</script>\x01"), "\"a\\\"b\\\\c\\n\\u003c/script>\\u0001\"");
    const std::string script = bridge_script("k\"ey", R"({"type":"linux","sep":"/"})", "");
    EXPECT_NE(script.find("const KEY = \"k\\\"ey\";"), std::string::npos);
    EXPECT_NE(script.find("enumerable: false, writable: false, configurable: false"), std::string::npos);
    EXPECT_NE(script.find("Object.freeze(bridge)"), std::string::npos);
}

TEST(BridgeScript, TellsThePagesWhetherTheDriverRunsThem) {
    EXPECT_NE(bridge_script("k", "{}", "").find("const AUTOMATION = false;"), std::string::npos);
    EXPECT_NE(bridge_script("k", "{}", "", true).find("const AUTOMATION = true;"), std::string::npos);
}

}  // namespace
}  // namespace veltrano::platform
