#pragma once
// The engine's float files: little-endian IEEE single-precision values with no framing.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace veltrano::results {

// The first floats of a float file, and how many whole floats the file held when it was opened.
struct FloatPrefix {
    std::vector<float> floats;
    std::uint64_t held = 0;
};

// Reads at most `max_floats` floats from the start of the file in one bulk read, so that a file
// far longer than its reader needs costs no more than what is used. Never fails: a missing or
// unreadable file gives no floats, a read error part-way the floats read until then.
FloatPrefix read_float_prefix(const std::string& path, std::uint64_t max_floats);

// The whole file: floor(size / 4) floats, 1 to 3 trailing bytes ignored.
inline std::vector<float> read_float_file(const std::string& path) {
    return read_float_prefix(path, std::numeric_limits<std::uint64_t>::max()).floats;
}

}  // namespace veltrano::results
