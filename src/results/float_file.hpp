#pragma once
// The engine's float files: little-endian IEEE single-precision values with no framing.

#include <string>
#include <vector>

namespace veltrano::results {

// Reads the whole file in one bulk read: floor(size / 4) floats, 1 to 3 trailing bytes ignored.
// Never fails: a missing or unreadable file gives an empty list, a read error part-way the floats
// read until then.
std::vector<float> read_float_file(const std::string& path);

}  // namespace veltrano::results
