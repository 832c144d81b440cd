// Load speed, retained memory and cross-section answer speed of results reading, each measured
// against a plain baseline in the same run and printed as a ratio; and what the state holds after
// the loads of a sweep's runs, each on a grid of its own, against after the first load.
//
//   results_bench [folder]   (without a folder, a 101 x 101 grid with 4001 samples per A-scan,
//                             about 163 MB, is generated in a temporary folder and removed after)

#include <malloc.h>
#include <sys/wait.h>
#include <cerrno>
#include <unistd.h>

#include <fstream>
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

#include "src/results/big_buffer.hpp"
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

std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::size_t status_bytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) return std::strtoull(line.c_str() + prefix.size(), nullptr, 10) * 1024;
    }
    return 0;
}

struct Cold {
    double seconds = 0;
    double peak_bytes = 0;  // the highest resident memory during the run above that before it
    bool ok = false;
};

// The child's side of in_fresh_process: one read of the files ("read") or one load at a factor
// in this process, its time and peak memory written to standard output.
int run_once(const std::string& what, const fs::path& folder) {
    std::mutex lock;
    Cold c;
    const std::size_t before = status_bytes("VmRSS");
    std::size_t after = 0;
    if (what == "read") {
        c.seconds = seconds([&] {
            const auto ascan = read_float_file((folder / "utKorast-A.dat").string());
            const auto cscan = read_float_file((folder / "utKorast-C.dat").string());
            c.ok = !ascan.empty() && !cscan.empty() && fs::file_size(folder / "utKorast.txt") > 0;
            after = status_bytes("VmRSS");
        });
    } else {
        LoadedResults results;
        c.seconds = seconds([&] { c.ok = !load(lock, results, folder.string(), std::strtoull(what.c_str(), nullptr, 10)).has_value(); });
        after = status_bytes("VmRSS");
    }
    // The kernel's peak figure is brought up to date lazily; what is resident at the end counts too.
    const std::size_t peak = std::max(status_bytes("VmHWM"), after);
    c.peak_bytes = peak > before ? static_cast<double>(peak - before) : 0.0;
    std::printf("%d %.9f %.0f\n", c.ok ? 1 : 0, c.seconds, c.peak_bytes);
    return c.ok ? 0 : 1;
}

// Runs this program again as `results_bench --once <what> <folder>`: the first read or load of a
// fresh process, as the host makes it, on memory never touched before.
Cold in_fresh_process(const std::string& what, const fs::path& folder) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return {};
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) {
        ::dup2(pipe_ends[1], STDOUT_FILENO);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        ::execl("/proc/self/exe", "results_bench", "--once", what.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    std::string text;
    char chunk[256];
    for (ssize_t r; (r = ::read(pipe_ends[0], chunk, sizeof chunk)) != 0;) {
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        text.append(chunk, static_cast<std::size_t>(r));
    }
    ::close(pipe_ends[0]);
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    Cold c;
    int ok = 0;
    if (std::sscanf(text.c_str(), "%d %lf %lf", &ok, &c.seconds, &c.peak_bytes) == 3)
        c.ok = ok == 1 && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
    return c;
}

// K runs of a sweep over the x start: one A-scan and C-scan file pair (a 61 x 61 grid, 4001
// samples per A-scan, about 60 MB) behind K reports whose x axes do not meet, so no run's grid
// shares a position with another's. One state takes the K loads, as the host's does.
int sweep_loads(std::mutex& lock) {
    constexpr int kRuns = 6;
    constexpr int kSweepGrid = 61;
    std::string pattern = (fs::temp_directory_path() / "veltrano-bench-sweep-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    {
        std::vector<float> cscan = {kSweepGrid, 0, kSamples, 0, 0, 0, 0, 1.0f, 0, 0};
        cscan.resize(cscan.size() + static_cast<std::size_t>(kSweepGrid) * kSweepGrid, 0.5f);
        std::vector<float> ascan(static_cast<std::size_t>(kSweepGrid) * kSweepGrid * kSamples);
        for (std::size_t k = 0; k < ascan.size(); ++k) ascan[k] = static_cast<float>(k % 1000) * 1e-3f;
        write_floats(root / "utKorast-C.dat", cscan);
        write_floats(root / "utKorast-A.dat", ascan);
    }
    std::vector<fs::path> runs;
    for (int k = 0; k < kRuns; ++k) {
        const fs::path run = root / ("run" + std::to_string(k));
        fs::create_directory(run);
        const int x0 = k * 1000;
        const std::string report = " The component's compressional and shear wavespeeds are:  5.9000  3.2000\r\n"
                                   " Scan along x axis, start, end and increment\r\n"
                                   "  x-coordinate (0 is above the defect):  " + std::to_string(x0) + ".0  " +
                                   std::to_string(x0 + kSweepGrid - 1) + ".0  1.0\r\n"
                                   " Scan along y axis, start, end and increment\r\n"
                                   "  y-coordinate (0 is above the defect):  -30.0  30.0  1.0\r\n"
                                   " Frequency and bandwidth:  2.25  1.50\r\n"
                                   " The number of frequencies used are:  64\r\n"
                                   " The time start, end, and increment:  0.1  40.1  0.01\r\n"
                                   " The accuracy index is: 3\r\n";
        std::ofstream(run / "utKorast.txt", std::ios::binary) << report;
        fs::create_symlink(root / "utKorast-C.dat", run / "utKorast-C.dat");
        fs::create_symlink(root / "utKorast-A.dat", run / "utKorast-A.dat");
        runs.push_back(run);
    }

    int status = 0;
    LoadedResults results;
    ::malloc_trim(0);  // what earlier benches freed is not counted as resident at the start
    const std::size_t heap_start = heap_in_use();
    const std::size_t resident_start = resident_bytes();
    std::size_t heap_one = 0, resident_one = 0;
    for (int k = 0; k < kRuns; ++k) {
        if (auto error = load(lock, results, runs[k].string(), 1)) {
            std::fprintf(stderr, "load failed: %s\n", error->c_str());
            status = 1;
        }
        if (k == 0) {
            heap_one = heap_in_use();
            resident_one = resident_bytes();
        }
    }
    const std::size_t heap_all = heap_in_use();
    const std::size_t resident_all = resident_bytes();
    const double payload = static_cast<double>(kSweepGrid) * kSweepGrid * (kSamples * 4.0 + 12);
    auto above = [](std::size_t now, std::size_t start) { return now > start ? static_cast<double>(now - start) : 0.0; };
    std::printf("\nsweep of %d runs on %d grids, %.1f MB of kept samples + top view each:\n", kRuns, kRuns, payload / 1e6);
    std::printf("  heap above the start:     after one load %7.1f MB, after %d loads %7.1f MB\n",
                above(heap_one, heap_start) / 1e6, kRuns, above(heap_all, heap_start) / 1e6);
    std::printf("  resident above the start: after one load %7.1f MB, after %d loads %7.1f MB\n",
                above(resident_one, resident_start) / 1e6, kRuns, above(resident_all, resident_start) / 1e6);
    std::printf("  after %d loads over one run's kept samples: heap ratio %.3f, resident ratio %.3f (goal <= 1.25)\n",
                kRuns, above(heap_all, heap_start) / payload, above(resident_all, resident_start) / payload);
    std::printf("  after %d loads over after one: heap ratio %.3f, resident ratio %.3f\n", kRuns,
                above(heap_all, heap_start) / above(heap_one, heap_start),
                above(resident_all, resident_start) / above(resident_one, resident_start));
    fs::remove_all(root);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--once") return run_once(argv[2], argv[3]);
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

    std::mutex lock;
    int status = 0;

    // Baseline: the same files read into memory.
    std::size_t sink = 0;
    const double read_time = best_of(5, [&] {
        sink += read_float_file(ascan).size() + read_float_file(cscan).size() + fs::file_size(report);
    });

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

    std::printf("\nbest of 5 in this process:\n");
    std::printf("read the files:          %8.1f ms\n", read_time * 1e3);
    std::printf("load, downsampling 1:    %8.1f ms   ratio %.2f (goal <= 3)\n", load1 * 1e3, load1 / read_time);
    std::printf("load, downsampling 20:   %8.1f ms   ratio %.2f (goal <= 4)\n", load20 * 1e3, load20 / read_time);

    // The kept block at downsampling 1 is read straight from the A-scan file into a plain vector,
    // which its resize clears first; against the same read into storage that is not cleared.
    {
        const FloatFile file(ascan);
        const auto total = static_cast<std::size_t>(file.held());
        const auto read_into = [&](auto& block) {
            reserve_big(block, total);
            block.resize(total);
            sink += file.read(0, total, block.data());
        };
        // Taken in turns, so that a disturbance of the machine meets both alike.
        double cleared = 1e300, uncleared = 1e300;
        for (int round = 0; round < 5; ++round) {
            cleared = std::min(cleared, seconds([&] {
                std::vector<float> block;
                read_into(block);
            }));
            uncleared = std::min(uncleared, seconds([&] {
                FloatBuffer block;
                read_into(block);
            }));
        }
        std::printf("block read, cleared first (as loaded): %6.1f ms, not cleared %6.1f ms: ratio %.2f; "
                    "the clearing is %.1f %% of a load at downsampling 1\n",
                    cleared * 1e3, uncleared * 1e3, cleared / uncleared, 100.0 * (cleared - uncleared) / load1);
    }

    // First loads, cold: each in a fresh process, against the same files read in a fresh process;
    // the best of three processes each, taken in turns.
    {
        auto best = [](Cold& to, const Cold& c) {
            if (!c.ok) to.ok = false;
            if (c.seconds < to.seconds) to.seconds = c.seconds;
            if (c.peak_bytes > to.peak_bytes) to.peak_bytes = c.peak_bytes;
        };
        Cold read_cold{1e300, 0, true}, cold1{1e300, 0, true}, cold20{1e300, 0, true};
        for (int round = 0; round < 3; ++round) {
            best(read_cold, in_fresh_process("read", folder));
            best(cold1, in_fresh_process("1", folder));
            best(cold20, in_fresh_process("20", folder));
        }
        if (!read_cold.ok || !cold1.ok || !cold20.ok) {
            std::fprintf(stderr, "a first load in a fresh process failed\n");
            status = 1;
        }
        std::printf("\nfirst in a fresh process (cold), best of 3 processes, the highest peak of them:\n");
        std::printf("read the files:          %8.1f ms   peak memory %7.1f MB\n", read_cold.seconds * 1e3, read_cold.peak_bytes / 1e6);
        std::printf("first load, downsampling 1:  %8.1f ms   ratio %.2f (goal <= 3)   peak memory %7.1f MB\n",
                    cold1.seconds * 1e3, cold1.seconds / read_cold.seconds, cold1.peak_bytes / 1e6);
        std::printf("first load, downsampling 20: %8.1f ms   ratio %.2f (goal <= 4)   peak memory %7.1f MB\n",
                    cold20.seconds * 1e3, cold20.seconds / read_cold.seconds, cold20.peak_bytes / 1e6);
    }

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
        const auto ascan_floats = read_float_file(ascan);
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
    results.reset();
    if (sweep_loads(lock) != 0) status = 1;

    if (generated) fs::remove_all(folder);
    return status;
}
