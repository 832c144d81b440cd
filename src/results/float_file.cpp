/*
 * Reads raw floats by position through one descriptor that the object opens and closes. The
 * constructor leaves the object empty on failure, and read turns short or failed reads into a
 * smaller count, so callers only compare counts. read_float_prefix sizes its buffer from the held
 * count and cuts it to what arrived.
 */
#include "src/results/float_file.hpp"

#include "src/results/big_buffer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace veltrano::results {

FloatFile::FloatFile(const std::string& path) {
    // c_str() would end at the embedded null and open a different, shorter path.
    if (path.find('\0') != std::string::npos) return;
    // Non-blocking open so that a FIFO cannot hang the host; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 4) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    held_ = static_cast<std::uint64_t>(st.st_size) / 4;
}

FloatFile::~FloatFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t FloatFile::read(std::uint64_t first, std::size_t count, float* out) const {
    if (fd_ < 0 || count == 0) return 0;
    std::uint64_t offset = 0;
    // pread takes a signed offset, so a start beyond INT64_MAX bytes reads nothing.
    if (__builtin_mul_overflow(first, std::uint64_t{4}, &offset) || offset > static_cast<std::uint64_t>(INT64_MAX))
        return 0;
    auto* bytes = reinterpret_cast<char*>(out);
    const std::size_t want = count * 4;
    std::size_t got = 0;
    while (got < want) {
        // pread leaves the shared file position alone, which lets several threads read through one
        // object.
        const ssize_t r = ::pread(fd_, bytes + got, want - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;  // error or a file that shrank: keep what was read
        got += static_cast<std::size_t>(r);
    }
    // A partial float at the end is dropped: 10 bytes give 2 floats.
    const std::size_t floats = got / 4;
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t k = 0; k < floats; ++k) {
            std::uint32_t u;
            std::memcpy(&u, out + k, 4);
            u = __builtin_bswap32(u);
            std::memcpy(out + k, &u, 4);
        }
    }
    return floats;
}

FloatPrefix read_float_prefix(const std::string& path, std::uint64_t max_floats) {
    FloatPrefix out;
    const FloatFile file(path);
    out.held = file.held();
    const auto want = static_cast<std::size_t>(std::min(out.held, max_floats));
    // Reserving first means neither resize reallocates, so the read lands in the memory marked for
    // huge pages.
    reserve_big(out.floats, want);
    out.floats.resize(want);  // not cleared: the read fills it
    out.floats.resize(file.read(0, want, out.floats.data()));
    return out;
}

}  // namespace veltrano::results
