#pragma once
// Reading a regular file, whole or a part of it, up to a bound.

#include <cstdint>
#include <optional>
#include <string>

namespace veltrano::platform::services {

// Which part of a file a read takes: from `offset` (negative: that many bytes before its end,
// or its start if it is shorter), at most `length` bytes.
struct ReadRange {
    std::int64_t offset = 0;
    std::optional<std::uint64_t> length;
};

// The most one read takes: a whole file larger than this is refused unread.
inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t{64} << 20;

// Reads that part of the regular file at `path` into `out`; answers the error text, empty on
// success. `from_start`, when given, tells whether the part begins at the file's first byte.
std::string read_whole(const std::string& path, std::string& out, const ReadRange& range, bool* from_start);

}  // namespace veltrano::platform::services
