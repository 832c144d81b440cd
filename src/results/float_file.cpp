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

FloatPrefix read_float_prefix(const std::string& path, std::uint64_t max_floats) {
    FloatPrefix out;
    std::vector<float>& floats = out.floats;
    if (path.find('\0') != std::string::npos) return out;
    // Non-blocking open so that a FIFO cannot hang the host; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return out;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 4) {
        ::close(fd);
        return out;
    }
    out.held = static_cast<std::uint64_t>(st.st_size) / 4;
    const std::size_t want = static_cast<std::size_t>(std::min(out.held, max_floats)) * 4;
    reserve_big(floats, want / 4);
    floats.resize(want / 4);
    auto* bytes = reinterpret_cast<char*>(floats.data());
    std::size_t got = 0;
    while (got < want) {
        const ssize_t r = ::read(fd, bytes + got, want - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;  // error or a file that shrank: keep what was read
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    floats.resize(got / 4);
    if constexpr (std::endian::native == std::endian::big) {
        for (float& f : floats) {
            std::uint32_t u;
            std::memcpy(&u, &f, 4);
            u = __builtin_bswap32(u);
            std::memcpy(&f, &u, 4);
        }
    }
    return out;
}

}  // namespace veltrano::results
