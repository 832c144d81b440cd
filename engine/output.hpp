#pragma once
// Files the engine leaves in its working folder. Each is written under a temporary name and
// renamed into place, so a reader never sees a half-written file under its real name.

#include "engine/model.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrano::engine {

inline constexpr const char* kInputFile = "qliondat";
inline constexpr const char* kProgressFile = "qlioncontrol";
inline constexpr const char* kReportFile = "utKorast.txt";
inline constexpr const char* kCScanFile = "utKorast-C.dat";
inline constexpr const char* kAScanFile = "utKorast-A.dat";

// Writes `bytes` to `path` through "<path>.part"; answers an error text or "" on success. A
// `pause_ms` (for tests) waits that long with the temporary written, before it is renamed.
std::string write_file_atomic(const std::string& path, std::string_view bytes, unsigned pause_ms = 0);

// The float files as little-endian 32-bit values.
std::string write_floats_atomic(const std::string& path, std::span<const float> head, std::span<const float> body,
                                unsigned pause_ms = 0);

// The C-scan file's ten header values followed by the C-scan.
std::vector<float> cscan_header(const Setup& s, const Results& r);

// One CR LF line: a label, the work done and the total.
std::string progress_line(std::size_t done, std::size_t total);

}  // namespace veltrano::engine
