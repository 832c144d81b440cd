/*
 * Turns the JSON text a page sent into typed argument values, or into the refusal the page sees.
 * CallArgs first passes the text through mark_invalid_text, which walks the string literals with
 * scan_string and swaps the ill-formed ones for markers, then parses the outcome once. The readers
 * look up a key through member, check the value's type and range, and write `out` only on success.
 * Their failures go through refusal, so the messages share one shape, with found naming the value
 * that was met.
 */
#include "src/commands/args.hpp"

#include <limits>

namespace veltrano::host {

namespace {

// A member name and a value that a page's valid text can produce only deliberately; both
// begin with U+0000 so they never equal an argument's name.
constexpr std::string_view kInvalidKeyJson = R"("\u0000veltrano:invalid-key")";
constexpr std::string_view kInvalidValueJson = R"({"\u0000veltrano:invalid-text":true})";
// The parsed form of the member name in kInvalidValueJson, so the two must change together. The
// length 22 counts the leading NUL and the 21 characters after it; without it the string would end
// at the NUL.
const std::string kInvalidValueKey = std::string("\0veltrano:invalid-text", 22);

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The code unit of "\uXXXX" at `at` (pointing at the backslash), or -1.
long escape_unit(std::string_view s, std::size_t at) {
    // The length test comes first: scan_string may pass a position beyond the end when it looks
    // for the second half of a pair.
    if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return -1;
    long unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        if (!is_hex(s[i])) return -1;
        const char c = s[i];
        unit = unit * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return unit;
}

// Length of the well-formed UTF-8 sequence starting at `at`, or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t at) {
    // Past the end a byte reads as 0, which is no continuation byte, so a sequence cut short by
    // the end of the text is refused.
    const auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    const auto cont = [&](std::size_t i) { return (byte(i) & 0xC0u) == 0x80u; };
    const unsigned b0 = byte(at);
    const unsigned b1 = byte(at + 1);
    // 0xC0 and 0xC1 are left out because they could only start overlong forms. The narrower
    // second-byte ranges after 0xE0 and 0xF0 exclude overlong forms too, and the one after 0xF4
    // stops at U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(at + 1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const bool ok1 = b0 == 0xE0 ? (b1 >= 0xA0 && b1 <= 0xBF)
                       : b0 == 0xED ? (b1 >= 0x80 && b1 <= 0x9F)  // no encoded surrogates
                                    : cont(at + 1);
        return ok1 && cont(at + 2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const bool ok1 = b0 == 0xF0 ? (b1 >= 0x90 && b1 <= 0xBF)
                       : b0 == 0xF4 ? (b1 >= 0x80 && b1 <= 0x8F)
                                    : cont(at + 1);
        return ok1 && cont(at + 2) && cont(at + 3) ? 4 : 0;
    }
    return 0;
}

// Scans the string literal whose opening quote is at `open`; answers the index of its closing
// quote (or s.size() when it has none) and whether its content is valid Unicode text.
std::size_t scan_string(std::string_view s, std::size_t open, bool& valid) {
    valid = true;
    std::size_t i = open + 1;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"') return i;
        if (c == '\\') {
            const long unit = escape_unit(s, i);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const long low = escape_unit(s, i + 6);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    i += 12;
                } else {
                    valid = false;
                    i += 6;
                }
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                valid = false;
                i += 6;
            } else {
                // Two characters step over an escaped quote or backslash, so `\"` does not end the
                // literal.
                i += unit >= 0 ? 6 : 2;  // other escapes are the parser's to judge
            }
        } else if (c < 0x80) {
            ++i;
        } else if (const auto n = utf8_sequence(s, i); n != 0) {
            i += n;
        } else {
            valid = false;
            ++i;
        }
    }
    return s.size();
}

std::string found(const nlohmann::json& v) {
    using nlohmann::json;
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case json::value_t::number_float: return "floating point `" + v.dump() + "`";
        case json::value_t::string: return "string";
        case json::value_t::array: return "array";
        case json::value_t::object:
            // The marker left by mark_invalid_text is reported as the string the page sent, not as
            // an object.
            if (v.size() == 1 && v.contains(kInvalidValueKey)) return "string that is not valid Unicode text";
            return "object";
        default: return "value";
    }
}

std::string wrong_type(const nlohmann::json& v, std::string_view expected) {
    return "invalid type: " + found(v) + ", expected " + std::string(expected);
}

std::string out_of_range(const nlohmann::json& v, std::string_view expected) {
    return "invalid value: integer `" + v.dump() + "`, expected " + std::string(expected);
}

constexpr std::string_view kText = "a string";
constexpr std::string_view kU64 = "an unsigned 64-bit integer";
constexpr std::string_view kI32 = "a signed 32-bit integer";

}  // namespace

std::string refusal(std::string_view command, std::string_view key, std::string_view reason) {
    std::string out = "invalid args `";
    out += key;
    out += "` for command `";
    out += command;
    out += "`: ";
    out += reason;
    return out;
}

std::optional<std::string> mark_invalid_text(std::string_view s) {
    std::optional<std::string> out;
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '"') {
            ++i;
            continue;
        }
        bool valid = true;
        const std::size_t close = scan_string(s, i, valid);
        if (close == s.size()) break;  // unterminated: the parser refuses the whole text
        if (!valid) {
            // In valid JSON only a member name is followed by a colon, perhaps after whitespace.
            // The object marker in a name's place would make the text unparsable.
            std::size_t next = close + 1;
            while (next < s.size() && (s[next] == ' ' || s[next] == '\t' || s[next] == '\n' || s[next] == '\r')) ++next;
            const bool is_key = next < s.size() && s[next] == ':';
            if (!out) out.emplace();
            out->append(s.substr(copied, i - copied));
            out->append(is_key ? kInvalidKeyJson : kInvalidValueJson);
            copied = close + 1;
        }
        i = close + 1;
    }
    if (out) out->append(s.substr(copied));
    return out;
}

// command_ is a view, so the caller's command text must outlive this object; args_json is read
// only during construction. With a byte body args_ stays null, and member refuses before looking
// at it.
CallArgs::CallArgs(std::string_view command, std::string_view args_json, bool byte_body)
    : command_(command), byte_body_(byte_body) {
    if (byte_body_) return;
    // Marking precedes the parse because the parser rejects a whole text for one ill-formed
    // string, which would make the other arguments look missing.
    const auto marked = mark_invalid_text(args_json);
    const std::string_view text = marked ? std::string_view(*marked) : args_json;
    // Text that is not JSON at all carries no arguments; every read then finds its key missing.
    args_ = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

const nlohmann::json* CallArgs::member(std::string_view key, std::string& refused) const {
    if (byte_body_) {
        refused = refusal(command_, key,
                          "expected a value for the key `" + std::string(key) + "`, but the call carried a byte body");
        return nullptr;
    }
    if (args_.is_object()) {
        const auto it = args_.find(key);
        if (it != args_.end()) return &*it;
    }
    refused = refusal(command_, key,
                      "command " + std::string(command_) + " missing required key " + std::string(key));
    return nullptr;
}

std::optional<std::string> CallArgs::text(std::string_view key, std::string& out) const {
    std::string refused;
    const auto* v = member(key, refused);
    if (!v) return refused;
    if (!v->is_string()) return refusal(command_, key, wrong_type(*v, kText));
    out = v->get<std::string>();
    return std::nullopt;
}

std::optional<std::string> CallArgs::u64(std::string_view key, std::uint64_t& out) const {
    std::string refused;
    const auto* v = member(key, refused);
    if (!v) return refused;
    // The parser stores a plain non-negative integer as unsigned, and is_number_integer is true
    // for those too, so this test comes first. An integer too large for 64 bits parses as floating
    // point and is refused as a wrong type.
    if (v->is_number_unsigned()) {
        out = v->get<std::uint64_t>();
        return std::nullopt;
    }
    if (v->is_number_integer()) {
        const auto n = v->get<std::int64_t>();
        if (n < 0) return refusal(command_, key, out_of_range(*v, kU64));
        out = static_cast<std::uint64_t>(n);
        return std::nullopt;
    }
    return refusal(command_, key, wrong_type(*v, kU64));
}

std::optional<std::string> CallArgs::i32(std::string_view key, std::int32_t& out) const {
    std::string refused;
    const auto* v = member(key, refused);
    if (!v) return refused;
    if (v->is_number_unsigned()) {
        const auto n = v->get<std::uint64_t>();
        // Compared while still 64 bits wide: 2147483647 passes and 2147483648 is refused, before
        // the cast could change the value.
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return refusal(command_, key, out_of_range(*v, kI32));
        out = static_cast<std::int32_t>(n);
        return std::nullopt;
    }
    if (v->is_number_integer()) {
        const auto n = v->get<std::int64_t>();
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
            return refusal(command_, key, out_of_range(*v, kI32));
        out = static_cast<std::int32_t>(n);
        return std::nullopt;
    }
    return refusal(command_, key, wrong_type(*v, kI32));
}

}  // namespace veltrano::host
