// Load speed, retained memory and cross-section answer speed of results reading, each measured
// against a plain baseline in the same run and printed as a ratio.
//
//   results_bench [folder]   (without a folder, a 101 x 101 grid with 4001 samples per A-scan,
//                             about 163 MB, is generated in a temporary folder and removed after)

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "src/results/float_file.hpp"
#include "src/results/results_api.hpp"

namespace fs = std::filesystem;
using namespace veltrano::results;

namespace {

constexpr int kGrid = 101;
constexpr int kSamples = 4001;

void write_floats(const fs::path& path, const std::vector<float>& values) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(values.data(), sizeof(float), values.size(), f) != values.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

// A result folder as the engine writes it: CR LF report, C-scan header + cells, A-scans in grid order.
void generate(const fs::path& folder) {
    const char* report =
        " The component's compressional and shear wavespeeds are:  5.9000  3.2000\r\n"
        " Scan along x axis, start, end and increment\r\n"
        "  x-coordinate (0 is above the defect):  -50.0  50.0  1.0\r\n"
        " Scan along y axis, start, end and increment\r\n"
        "  y-coordinate (0 is above the defect):  -50.0  50.0  1.0\r\n"
        " Frequency and bandwidth:  2.25  1.50\r\n"
        " The number of frequencies used are:  64\r\n"
        " The time start, end, and increment:  0.1  40.1  0.01\r\n"
        " The accuracy index is: 3\r\n"
        " SV type with beam angle:  45.0\r\n"
        " Rectangular probe with sides in x and y dirs:   10.0   10.0\r\n"
        " Defect is a side-drilled hole with diameter:  1.5\r\n"
        " The x- and y- coordinates of the defect centre are:   0.0   0.0\r\n"
        " The depth to the centre of the defect is:  20.0\r\n";
    std::FILE* f = std::fopen((folder / "utKorast.txt").c_str(), "wb");
    std::fputs(report, f);
    std::fclose(f);

    std::vector<float> cscan = {kGrid, 0, kSamples, 0, 0, 0, 0, 1.0f, 0, 0};
    std::vector<float> ascan;
    ascan.reserve(static_cast<std::size_t>(kGrid) * kGrid * kSamples);
    std::uint32_t seed = 12345;
    for (int iy = 0; iy < kGrid; ++iy) {
        for (int ix = 0; ix < kGrid; ++ix) {
            const double r = std::hypot(ix - 50, iy - 50);
            cscan.push_back(static_cast<float>(1.0 / (1.0 + r)));
            for (int s = 0; s < kSamples; ++s) {
                seed = seed * 1664525u + 1013904223u;
                const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 1e-3;
                const double echo = std::exp(-std::pow((s - 2000 - r * 10) / 40.0, 2)) * std::sin(s * 0.7);
                ascan.push_back(static_cast<float>(echo / (1.0 + r) + noise));
            }
        }
    }
    write_floats(folder / "utKorast-C.dat", cscan);
    write_floats(folder / "utKorast-A.dat", ascan);
}

double seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of a few runs, so that one disturbed run does not decide.
double best_of(int runs, const std::function<void()>& run) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) best = std::min(best, seconds(run));
    return best;
}

std::size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

std::size_t count_floats(const std::string& json) {
    std::size_t commas = 0;
    for (char c : json) commas += c == ',';
    return json.size() > 2 ? commas + 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder;
    bool generated = false;
    if (argc > 1) {
        folder = argv[1];
    } else {
        std::string pattern = (fs::temp_directory_path() / "veltrano-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return 1;
        folder = pattern;
        generated = true;
        std::printf("generating a %d x %d grid with %d samples per A-scan in %s\n", kGrid, kGrid, kSamples, folder.c_str());
        generate(folder);
    }
    const auto report = (folder / "utKorast.txt").string();
    const auto cscan = (folder / "utKorast-C.dat").string();
    const auto ascan = (folder / "utKorast-A.dat").string();
    std::printf("A-scan file: %.1f MB\n", static_cast<double>(fs::file_size(ascan)) / 1e6);

    // Baseline: the same files read into memory.
    std::size_t sink = 0;
    const double read_time = best_of(5, [&] {
        sink += read_float_file(ascan).size() + read_float_file(cscan).size() + fs::file_size(report);
    });

    std::mutex lock;
    int status = 0;
    auto load_once = [&](std::uint64_t factor, std::size_t* retained) {
        auto results = std::make_unique<LoadedResults>();
        const std::size_t before = heap_in_use();
        const double t = seconds([&] {
            if (auto error = load(lock, *results, folder.string(), factor)) {
                std::fprintf(stderr, "load failed: %s\n", error->c_str());
                status = 1;
            }
        });
        if (retained) *retained = heap_in_use() - before;
        return std::make_pair(t, std::move(results));
    };
    auto best_load = [&](std::uint64_t factor) {
        double best = 1e300;
        for (int i = 0; i < 5; ++i) best = std::min(best, load_once(factor, nullptr).first);
        return best;
    };
    const double load1 = best_load(1);
    const double load20 = best_load(20);

    std::printf("\nread the files:          %8.1f ms\n", read_time * 1e3);
    std::printf("load, downsampling 1:    %8.1f ms   ratio %.2f (goal <= 3)\n", load1 * 1e3, load1 / read_time);
    std::printf("load, downsampling 20:   %8.1f ms   ratio %.2f (goal <= 4)\n", load20 * 1e3, load20 / read_time);

    for (std::uint64_t factor : {1, 20}) {
        std::size_t retained = 0;
        auto [t, results] = load_once(factor, &retained);
        (void)t;
        const std::string signal = signal_json(lock, *results, 0, 0);
        const std::size_t kept = count_floats(signal);
        const double payload = static_cast<double>(kGrid) * kGrid * (kept * 4 + 12);
        std::printf("retained memory, downsampling %2llu: %.1f MB for %.1f MB of kept samples + top view, ratio %.3f (goal <= 1.25)\n",
                    static_cast<unsigned long long>(factor), retained / 1e6, payload / 1e6, retained / payload);
    }

    // A side and a front answer against formatting the same floats with std::to_chars alone.
    auto [t, results] = load_once(1, nullptr);
    (void)t;
    std::string side, front;
    const double side_time = best_of(5, [&] { side = side_json(lock, *results, 0); });
    const double front_time = best_of(5, [&] { front = front_json(lock, *results, 0); });
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(kGrid) * kSamples * 3);
    {
        // The triples of the side answer at y = 0: x, sample index, amplitude.
        const std::string signal_row = side;
        std::vector<float> ascan_floats = read_float_file(ascan);
        for (int ix = 0; ix < kGrid; ++ix) {
            for (int s = 0; s < kSamples; ++s) {
                values.push_back(static_cast<float>(ix - 50));
                values.push_back(static_cast<float>(s));
                values.push_back(ascan_floats[(static_cast<std::size_t>(50) * kGrid + ix) * kSamples + s]);
            }
        }
    }
    std::vector<char> buffer(values.size() * 16);
    const double to_chars_time = best_of(5, [&] {
        char* p = buffer.data();
        for (float v : values) p = std::to_chars(p, buffer.data() + buffer.size(), v).ptr;
        sink += static_cast<std::size_t>(p - buffer.data());
    });
    std::printf("\nside answer (%zu triples):  %6.1f ms   ratio %.2f to std::to_chars alone (%.1f ms; goal <= 2)\n",
                values.size() / 3, side_time * 1e3, side_time / to_chars_time, to_chars_time * 1e3);
    std::printf("front answer (%zu triples): %6.1f ms   ratio %.2f to std::to_chars alone\n",
                values.size() / 3, front_time * 1e3, front_time / to_chars_time);
    if (sink == 42) std::puts("");

    if (generated) fs::remove_all(folder);
    return status;
}
