/*
 * Builds short names for files kept beside another file, and creates temporary files under them;
 * replace_lock_file uses one to prepare a locked file before exchanging it into place.
 */
#include "platform/services/name_stem.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace veltrano::platform::services {

// Up to 100 bytes stay as they are; a longer name gives at most 64 + 1 + 16 = 81 bytes.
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

Temporary make_temporary(int dfd, const std::string& filename, int flags, mode_t mode) {
    static std::atomic<unsigned> counter{0};
    Temporary t;
    for (int attempt = 0; attempt < 100; ++attempt) {
        t.name = "." + name_stem(filename) + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        t.fd = ::openat(dfd, t.name.c_str(), flags | O_CREAT | O_EXCL, mode);
        // Only a taken name is worth another try, and counter++ gives the next one a new number;
        // other errors return at once.
        if (t.fd >= 0 || errno != EEXIST) return t;
    }
    return t;  // errno: EEXIST
}

}  // namespace veltrano::platform::services
