/*
 * Appends strings, 32-bit floats and integers as JSON text to a buffer the caller owns, so one
 * answer can grow in place over many calls. The functions keep no state between calls and add no
 * commas or brackets. Numbers are formatted in a stack buffer first; the float writer then lays
 * its digits out anew and hands its exponent to append_i64.
 */
#include "common/json/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace veltrano::common::json {

void append_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t plain = 0;  // start of the run of characters that need no escape
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up pass the 0x20 test instead of comparing as
        // negative control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // The pending run goes out before its escape: a quote at index 3 flushes bytes 0 to 2, and
        // the next run starts at 4.
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
        }
    }
    // The tail after the last escape, or the whole text when nothing was escaped.
    out.append(text.data() + plain, text.size() - plain);
    out.push_back('"');
}

void append_f32(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (value == 0.0f) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // Scientific form of the shortest round-trip digits: [-]d[.ddd]e(+|-)xx
    std::array<char, 32> buf{};
    // With no precision given, a float takes at most nine significant digits, so both small arrays
    // have room.
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));

    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    const auto e_at = sci.find('e');
    std::array<char, 12> digits{};
    int n = 0;
    for (char c : sci.substr(0, e_at)) {
        if (c != '.') digits[static_cast<std::size_t>(n++)] = c;
    }
    int exp10 = 0;
    auto exp_text = sci.substr(e_at + 1);
    if (exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);
    // 150 arrives as 1.5e+02: digits 15, n = 2, exp10 = 2, p = 3.
    const int p = exp10 + 1;  // value = 0.d1..dn x 10^p
    const std::string_view d(digits.data(), static_cast<std::size_t>(n));

    // No digit falls behind the point: 150 becomes 15, one zero, then ".0".
    if (p >= n && p <= 13) {
        out.append(d);
        out.append(static_cast<std::size_t>(p - n), '0');
        out += ".0";
    } else if (p > 0 && p < n) {
        out.append(d.substr(0, static_cast<std::size_t>(p)));
        out.push_back('.');
        out.append(d.substr(static_cast<std::size_t>(p)));
    } else if (p <= 0 && p >= -5) {
        // 0.00123 has p = -2, giving two zeros before 123.
        out += "0.";
        out.append(static_cast<std::size_t>(-p), '0');
        out.append(d);
    } else {
        // 1.5e20 has p = 21, so p - 1 restores the exponent, written without a plus sign.
        out.push_back(d.front());
        if (n > 1) {
            out.push_back('.');
            out.append(d.substr(1));
        }
        out.push_back('e');
        append_i64(out, p - 1);
    }
}

void append_u64(std::string& out, std::uint64_t value) {
    // The longest 64-bit value takes 20 characters, so the conversion cannot run out of room.
    std::array<char, 24> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    out.append(buf.data(), res.ptr);
}

void append_i64(std::string& out, std::int64_t value) {
    std::array<char, 24> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    out.append(buf.data(), res.ptr);
}

}  // namespace veltrano::common::json
