/*
 * Computes SHA-256 and Base64 and finds the inline scripts of a page, which together give the
 * digest texts of the page table. Hash input is gathered into 64-byte blocks, each mixed into a
 * running state, and finish() pads the last block and reads the state out. A hash object therefore
 * serves one message: any number of update() calls, then one finish().
 */
#include "config/pages/digest.hpp"

#include <algorithm>
#include <cstring>

namespace veltrano::config {
namespace {

// One constant per round, used by index in block(), so the order matters.
constexpr std::array<std::uint32_t, 64> K = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must lie between 1 and 31, since a shift by 32 is undefined; the callers use 2 to 25.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Reads exactly 64 bytes at p, as sixteen words with the high byte first: 61 62 63 80 becomes
// 0x61626380.
void Sha256::block(const std::uint8_t* p) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t(p[4 * i]) << 24 | std::uint32_t(p[4 * i + 1]) << 16 | std::uint32_t(p[4 * i + 2]) << 8 |
               std::uint32_t(p[4 * i + 3]);
    // Each word is made from words 2, 7, 15 and 16 places back, so the array must fill upwards.
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // Work on copies: the old state is needed again for the additions after the rounds.
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
        // Both sums need the old a to h, so they are taken before the variables move along.
        const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Unsigned addition wraps at 32 bits, as the algorithm requires.
    state_[0] += a, state_[1] += b, state_[2] += c, state_[3] += d;
    state_[4] += e, state_[5] += f, state_[6] += g, state_[7] += h;
}

// Between calls fewer than 64 bytes wait in the buffer. With 100 bytes and then 50, the first call
// hashes one block and keeps 36; the second adds 28 to complete a block and keeps 22.
void Sha256::update(std::span<const std::uint8_t> bytes) {
    length_ += bytes.size();
    std::size_t i = 0;
    if (buffered_ > 0) {
        const std::size_t take = std::min(bytes.size(), buffer_.size() - buffered_);
        std::memcpy(buffer_.data() + buffered_, bytes.data(), take);
        buffered_ += take;
        i = take;
        // Still not a full block: the input is used up and waits for the next call.
        if (buffered_ < buffer_.size()) return;
        block(buffer_.data());
        buffered_ = 0;
    }
    for (; i + 64 <= bytes.size(); i += 64) block(bytes.data() + i);
    if (i < bytes.size()) {
        std::memcpy(buffer_.data(), bytes.data() + i, bytes.size() - i);
        buffered_ = bytes.size() - i;
    }
}

Sha256Digest Sha256::finish() {
    // Taken before the padding goes through update(), which adds to length_ as well.
    const std::uint64_t bits = length_ * 8;
    std::uint8_t pad[72] = {0x80};
    // Padding is 0x80, then zeros up to 8 bytes short of a block end, then the bit length. With 3
    // bytes buffered pad_len is 53, and 3 + 53 + 8 = 64. With 56 buffered it is 64, running into a
    // second block; that is the longest case and fills all 72 bytes of pad.
    const std::size_t pad_len = (buffered_ < 56 ? 56 : 120) - buffered_;
    for (int i = 0; i < 8; ++i) pad[pad_len + i] = std::uint8_t(bits >> (56 - 8 * i));
    update({pad, pad_len + 8});
    Sha256Digest out;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = std::uint8_t(state_[i] >> (24 - 8 * j));
    return out;
}

Sha256Digest Sha256::of(std::span<const std::uint8_t> bytes) {
    Sha256 h;
    h.update(bytes);
    return h.finish();
}

// Three bytes become four characters, so a 32-byte digest gives 44.
std::string base64(std::span<const std::uint8_t> bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One byte left over gives two characters and "==", two give three and "="; the single byte
    // 0xff becomes "/w==".
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const std::uint32_t v = std::uint32_t(bytes[i]) << 16 | (rest == 2 ? std::uint32_t(bytes[i + 1]) << 8 : 0);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string script_digest_text(std::span<const std::uint8_t> file_bytes) {
    return "'sha256-" + base64(Sha256::of(file_bytes)) + "'";
}

std::vector<std::string> inline_scripts(std::string_view html) {
    const auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    // Only ASCII letters change and the length stays the same, so offsets found here also hold in
    // html. The scripts are cut from html itself, because a digest depends on their exact bytes.
    const std::string text = lower(html);
    std::vector<std::string> out;
    for (std::size_t at = text.find("<script"); at != std::string::npos; at = text.find("<script", at)) {
        const std::size_t tag_end = text.find('>', at);
        // A tag or script that is never closed ends the search; the scripts found before it are
        // kept.
        if (tag_end == std::string::npos) break;
        const std::size_t close = text.find("</script", tag_end);
        if (close == std::string::npos) break;
        // The tag's name must end where "<script" does ("<scripts" is another element).
        const char after = text[at + 7];
        const bool element = after == '>' || after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == '/';
        const std::string_view attributes = std::string_view(text).substr(at + 7, tag_end - at - 7);
        if (element && attributes.find("src") == std::string_view::npos)
            out.emplace_back(html.substr(tag_end + 1, close - tag_end - 1));
        // Continues behind "</script" (8 characters), also for skipped elements, so a "<script"
        // inside a script's text does not start a new one.
        at = close + 8;
    }
    return out;
}

}  // namespace veltrano::config
