#pragma once
// The program's own JSON writer, below both the host and the platform: every answer and event
// the host sends, and the texts the platform services answer, are written with these functions:
// compact text, the host's string escaping, and 32-bit floats in their shortest form. Number
// text never depends on the locale.

#include <cstdint>
#include <string>
#include <string_view>

namespace veltrano::common::json {

// Appends `text` as a quoted JSON string: \" \\ \b \f \n \r \t, other control characters as
// \u00xx (lowercase hex); everything else, "/" and non-ASCII included, unchanged.
void append_string(std::string& out, std::string_view text);

// Appends a 32-bit float: the shortest text that reads back as the same float, a whole value
// with ".0", an exponent only below 1e-6 and from 1e13 up, -0.0 for negative zero, and null for
// a value that is not finite.
void append_f32(std::string& out, float value);

void append_u64(std::string& out, std::uint64_t value);
void append_i64(std::string& out, std::int64_t value);

inline std::string quoted(std::string_view text) {
    std::string out;
    append_string(out, text);
    return out;
}

inline std::string f32_text(float value) {
    std::string out;
    append_f32(out, value);
    return out;
}

}  // namespace veltrano::common::json
