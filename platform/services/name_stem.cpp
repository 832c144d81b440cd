#include "platform/services/name_stem.hpp"

#include <cstdint>

namespace veltrano::platform::services {

std::string name_stem(const std::string& filename) {
    constexpr std::size_t kWhole = 100, kStart = 64;
    if (filename.size() <= kWhole) return filename;
    std::size_t cut = kStart;
    while (cut > 0 && (static_cast<unsigned char>(filename[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a: the same in every build
    for (const char c : filename) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string stem = filename.substr(0, cut) + "~";
    for (int shift = 60; shift >= 0; shift -= 4) stem.push_back(kHex[(hash >> shift) & 0xF]);
    return stem;
}

}  // namespace veltrano::platform::services
