/*
 * Repairs arbitrary bytes into valid UTF-8 in one forward pass, copying well-formed sequences and
 * replacing broken ones, and builds JSON string literals from the repaired text.
 */
#include "platform/services/utf8_repair.hpp"

#include "common/json/json_writer.hpp"

namespace veltrano::platform::services {

std::string utf8_lossy(std::string_view s) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        int more = 0;
        // The lead byte narrows only the second byte: E0 and F0 raise its lower bound to shut out
        // overlong forms, ED lowers the upper one to shut out surrogates, F4 to stay within
        // U+10FFFF. A lead byte that fits no case leaves more at 0.
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (b >= 0xC2 && b <= 0xDF) more = 1;
        else if (b == 0xE0) more = 2, lo = 0xA0;
        else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) more = 2;
        else if (b == 0xED) more = 2, hi = 0x9F;
        else if (b == 0xF0) more = 3, lo = 0x90;
        else if (b >= 0xF1 && b <= 0xF3) more = 3;
        else if (b == 0xF4) more = 3, hi = 0x8F;
        if (more == 0) {
            out.append(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool good = true;
        for (int k = 0; k < more; ++k, ++j) {
            const unsigned char lo_k = k == 0 ? lo : 0x80, hi_k = k == 0 ? hi : 0xBF;
            if (j >= n || static_cast<unsigned char>(s[j]) < lo_k || static_cast<unsigned char>(s[j]) > hi_k) {
                good = false;
                break;
            }
        }
        if (good) {
            out.append(s.substr(i, j - i));
        } else {
            out.append(kReplacement);  // the bytes up to the offending one are one maximal subpart
        }
        // On failure j stands on the offending byte, which is examined afresh: E2 82 41 gives one
        // U+FFFD, then "A".
        i = j;
    }
    return out;
}

std::string json_string(std::string_view text) { return common::json::quoted(utf8_lossy(text)); }

}  // namespace veltrano::platform::services
