#include "engine/output.hpp"

#include <bit>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace veltrano::engine {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string error_text(const std::string& what, const std::string& path) {
    return what + " \"" + path + "\": " + std::strerror(errno);
}

// Creates "<path>.part" afresh: whatever stands there (a stale file of an earlier run, or a link
// placed to lead the write out of the folder) is removed, and the new file is created
// exclusively, never through a link.
std::FILE* create_temp(const std::string& temp) {
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return nullptr;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = err;
    }
    return f;
}

// Writes the pieces to "<path>.part", flushes it to disk and renames it to `path`.
template <typename Fill>
std::string write_via_temp(const std::string& path, unsigned pause_ms, Fill fill) {
    const std::string temp = path + ".part";
    std::unique_ptr<std::FILE, FileCloser> f(create_temp(temp));
    if (!f) return error_text("cannot create", temp);
    bool ok = fill(f.get());
    ok = ok && std::fflush(f.get()) == 0 && ::fsync(::fileno(f.get())) == 0;
    std::string err = ok ? "" : error_text("cannot write", temp);
    if (ok && pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    if (std::fclose(f.release()) != 0 && err.empty()) err = error_text("cannot close", temp);
    if (err.empty() && std::rename(temp.c_str(), path.c_str()) != 0) err = error_text("cannot rename to", path);
    if (!err.empty()) std::remove(temp.c_str());
    return err;
}

bool write_le(std::FILE* f, std::span<const float> v) {
    if constexpr (std::endian::native == std::endian::little) {
        return v.empty() || std::fwrite(v.data(), sizeof(float), v.size(), f) == v.size();
    } else {
        for (float x : v) {
            auto u = std::bit_cast<std::uint32_t>(x);
            unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                  static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
            if (std::fwrite(b, 1, 4, f) != 4) return false;
        }
        return true;
    }
}

}  // namespace

std::string write_file_atomic(const std::string& path, std::string_view bytes, unsigned pause_ms) {
    return write_via_temp(path, pause_ms, [&](std::FILE* f) {
        return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    });
}

std::string write_floats_atomic(const std::string& path, std::span<const float> head, std::span<const float> body,
                                unsigned pause_ms) {
    return write_via_temp(path, pause_ms, [&](std::FILE* f) { return write_le(f, head) && write_le(f, body); });
}

std::vector<float> cscan_header(const Setup& s, const Results& r) {
    // 0 A-scans per row, 1 rows, 2 samples per A-scan, 3 time of the first sample, 4 time step,
    // 5 x step, 6 y step, 7 reference amplitude, 8 largest C-scan value, 9 unused.
    auto step = [](const std::vector<double>& a) { return a.size() > 1 ? float(a[1] - a[0]) : 0.0f; };
    return {static_cast<float>(s.xs.size()), static_cast<float>(s.ys.size()), static_cast<float>(s.time.samples),
            static_cast<float>(s.time.start), static_cast<float>(s.time.increment), step(s.xs), step(s.ys),
            r.amplitude, r.max_output, 0.0f};
}

std::string progress_line(std::size_t done, std::size_t total) {
    return "progress " + std::to_string(done) + " " + std::to_string(total) + "\r\n";
}

}  // namespace veltrano::engine
