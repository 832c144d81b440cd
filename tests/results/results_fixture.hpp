#pragma once
// Helpers for the results tests: a temporary result folder, reports joined with CR LF as the
// engine writes them, and float files generated in the test.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "src/results/results_api.hpp"

namespace veltrano::results::testing {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "veltrano-results-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    void write(std::string_view name, std::string_view bytes) const {
        std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void write_floats(std::string_view name, const std::vector<float>& values, std::size_t extra_bytes = 0) const {
        std::string bytes(values.size() * 4 + extra_bytes, '\x7f');
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::uint32_t u;
            std::memcpy(&u, &values[i], 4);
            for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<char>((u >> (8 * b)) & 0xFF);  // little-endian
        }
        write(name, bytes);
    }
    void remove(std::string_view name) const { std::filesystem::remove(path_ / name); }

private:
    std::filesystem::path path_;
};

// Lines joined with CR LF, each line ended.
inline std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view line : lines) {
        out.append(line);
        out += "\r\n";
    }
    return out;
}

// A C-scan file's floats: the header (r, n, amplitude at their places) then the cell values.
inline std::vector<float> cscan_floats(float r, float n, float amplitude, const std::vector<float>& cells) {
    std::vector<float> f = {r, 0, n, 0, 0, 0, 0, amplitude, 0, 0};
    f.insert(f.end(), cells.begin(), cells.end());
    return f;
}

// The shared part of a report; by default x from -10 to 10 by 5 (nx 5), y from 0 to -10 by -5
// (ny 3). The axis texts are "start end increment".
inline std::string shared_report(std::string_view x_axis = "-10.0  10.0  5.0", std::string_view y_axis = "0.0  -10.0  -5.0") {
    const std::string x_line = "  in mm, x-coordinate (0 is above the defect):  " + std::string(x_axis);
    const std::string y_line = "  in mm, y-coordinate (0 is above the defect):  " + std::string(y_axis);
    return crlf({
        " The component's compressional and shear wavespeeds are:  5.9000  3.2000",
        " Scan along x axis, start, end and increment",
        x_line,
        " Scan along y axis, start, end and increment",
        y_line,
        " Frequency and bandwidth:  2.25  1.50",
        " Couplant (0=fluid, 1=glued):  1.0",
        " Calibration by side-drilled hole with diameter and depth:  3.00 20.00",
        " The number of frequencies used are:  64",
        " The time start, end, and increment:  0.1  10.0  0.5",
        " The accuracy index is: 3",
        " (True) probe angle:  45.5",
        " Uncalibrated maximum output signal in dB:  0.1234E+02",
    });
}

// Runs a load with its own lock.
struct Loaded {
    std::mutex lock;
    LoadedResults results;

    std::optional<std::string> load(const std::string& path, std::uint64_t downsample = 1) {
        return results::load(lock, results, path, downsample);
    }
    std::string metadata() { return metadata_json(lock, results); }
    std::string top() { return top_json(lock, results); }
    std::string signal(std::int32_t x, std::int32_t y) { return signal_json(lock, results, x, y); }
    std::string side(std::int32_t y) { return side_json(lock, results, y); }
    std::string front(std::int32_t x) { return front_json(lock, results, x); }
};

}  // namespace veltrano::results::testing
