#include "platform/services/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>

namespace veltrano::platform::services {

namespace {

std::string errno_text(int err) { return std::strerror(err); }

}  // namespace

// Only regular files are read, and only as far as their size when opened: a FIFO opened for
// reading would block the main thread until a writer came, and a device such as /dev/zero (or a
// link to one) would be read without end. Non-blocking, so that opening a FIFO cannot block.
std::string read_whole(const std::string& path, std::string& out, const ReadRange& range, bool* from_start) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "failed to open file at path: " + path + " with error: " + errno_text(errno);
    const auto failed = [&](const std::string& why) {
        ::close(fd);
        out.clear();
        return "failed to read file at path: " + path + " with error: " + why;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed(errno_text(errno));
    if (S_ISDIR(st.st_mode)) return failed(errno_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return failed("it is not a regular file");
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t start = 0;
    if (range.offset >= 0) start = std::min<std::uint64_t>(static_cast<std::uint64_t>(range.offset), file_size);
    else if (range.offset != INT64_MIN && static_cast<std::uint64_t>(-range.offset) < file_size)
        start = file_size - static_cast<std::uint64_t>(-range.offset);
    if (from_start) *from_start = start == 0;
    std::uint64_t count = file_size - start;
    if (range.length) count = std::min(count, *range.length);
    // No real project file or preset library comes near this: a larger read would hold the host
    // (and its memory) for many seconds, so it is refused before anything is read.
    if (count > kMaxReadBytes)
        return failed("the file is larger than 64 MiB (" + std::to_string(kMaxReadBytes) +
                      " bytes), the most this program reads at once");
    const auto size = static_cast<std::size_t>(count);
    try {
        out.resize(size);
    } catch (const std::exception&) {  // bad_alloc or length_error: a size no string can hold
        return failed(errno_text(ENOMEM));
    }
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, out.data() + got, size - got, static_cast<off_t>(start + got));
        if (n == 0) break;  // the file shrank while it was read
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(errno_text(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return {};
}

}  // namespace veltrano::platform::services
