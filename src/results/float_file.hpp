#pragma once
// The engine's float files: little-endian IEEE single-precision values with no framing.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "src/results/big_buffer.hpp"

namespace veltrano::results {

// A float file open for reading at any place, from several threads at once. Opening never fails:
// a missing or unreadable file, or one that is not a regular file, holds no floats.
class FloatFile {
public:
    explicit FloatFile(const std::string& path);
    ~FloatFile();
    FloatFile(const FloatFile&) = delete;
    FloatFile& operator=(const FloatFile&) = delete;

    // How many whole floats the file held when it was opened.
    std::uint64_t held() const { return held_; }

    // Reads up to `count` floats from float `first` on into `out`; answers how many were read,
    // fewer than asked at a read error or where the file ends (it may have shrunk since).
    std::size_t read(std::uint64_t first, std::size_t count, float* out) const;

private:
    int fd_ = -1;
    std::uint64_t held_ = 0;
};

// The first floats of a float file, and how many whole floats the file held when it was opened.
struct FloatPrefix {
    FloatBuffer floats;
    std::uint64_t held = 0;
};

// Reads at most `max_floats` floats from the start of the file in one bulk read into storage that
// is not cleared first, so that a file far longer than its reader needs costs no more than what
// is used. Never fails: a missing or unreadable file gives no floats, a read error part-way the
// floats read until then.
FloatPrefix read_float_prefix(const std::string& path, std::uint64_t max_floats);

// The whole file: floor(size / 4) floats, 1 to 3 trailing bytes ignored.
inline FloatBuffer read_float_file(const std::string& path) {
    return read_float_prefix(path, std::numeric_limits<std::uint64_t>::max()).floats;
}

}  // namespace veltrano::results
