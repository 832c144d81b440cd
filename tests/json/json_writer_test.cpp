/*
 * Pins the text the JSON writer gives for floats and strings. Floats are checked twice: against a
 * table of exact spellings, and by a sweep over random bit patterns whose text is parsed back.
 * Strings are checked by a table of escapes alone.
 */
#include "common/json/json_writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <nlohmann/json.hpp>

using veltrano::common::json::f32_text;


TEST(FloatText, Table) {
    struct Row {
        float value;
        const char* text;
    };
    // Whole values keep a ".0". The rows also mark where exponents take over: 1e-6 is written out
    // but 1e-7 is not, and 1e12 is written out but 1e13 is not.
    const Row rows[] = {
        {30.0f, "30.0"},
        {-2.0f, "-2.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {0.1f, "0.1"},
        {12.34f, "12.34"},
        {0.5f, "0.5"},
        {0.001234f, "0.001234"},
        {1e-6f, "0.000001"},
        {1e-7f, "1e-7"},
        {1.5e-7f, "1.5e-7"},
        {1e12f, "1000000000000.0"},
        {1e13f, "1e13"},
        {1.25e20f, "1.25e20"},
        {std::numeric_limits<float>::max(), "3.4028235e38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {16777216.0f, "16777216.0"},
        {std::nanf(""), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
        {-std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& r : rows) EXPECT_EQ(f32_text(r.value), r.text) << r.text;
}

TEST(FloatText, ReadsBackAsTheSameFloat) {
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; ++i) {
        // Drawing bits instead of values reaches subnormals and extreme exponents as well.
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (!std::isfinite(v)) continue;
        const auto text = f32_text(v);
        float back = 0;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(res.ec, std::errc{}) << text;
        // Bits are compared because 0.0 == -0.0 would hide a lost sign.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(v)) << text;
        // JSON numbers: never a leading "+", never an "e+".
        ASSERT_EQ(text.find('+'), std::string::npos) << text;
        ASSERT_TRUE(nlohmann::json::accept(text)) << text;
    }
}

TEST(StringEscaping, Table) {
    struct Row {
        std::string in;
        const char* out;
    };
    // The control-byte row passes its length, since its leading zero byte would otherwise end the
    // string at once.
    const Row rows[] = {
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"/ stays", R"("/ stays")"},
        {"\x7f", "\"\x7f\""},
        {"Grüße ✓", "\"Grüße ✓\""},
        {"", R"("")"},
    };
    for (const auto& r : rows) EXPECT_EQ(veltrano::common::json::quoted(r.in), r.out) << r.out;
}
