// Fuzzes a whole results load: the input is a downsampling byte, then the report text, the
// C-scan bytes and the A-scan bytes, separated by the line "--8<--". The files are written to a
// temporary folder, loaded, and every query is asked about the loaded grid.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "src/results/results_api.hpp"

namespace {

constexpr std::string_view kSeparator = "\n--8<--\n";

const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "veltrano-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        std::atexit([] { std::filesystem::remove_all(folder()); });
        return std::filesystem::path(pattern);
    }();
    return path;
}

void write(const char* name, std::string_view bytes) {
    std::FILE* f = std::fopen((folder() / name).c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The next part of `rest`, up to the separator or the end.
std::string_view take(std::string_view& rest) {
    const std::size_t at = rest.find(kSeparator);
    const std::string_view part = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + kSeparator.size());
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint64_t downsample = data[0] % 40;  // 0 included: it must be refused cleanly
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    write("utKorast.txt", take(rest));
    write("utKorast-C.dat", take(rest));
    write("utKorast-A.dat", take(rest));

    static std::mutex lock;
    static veltrano::results::LoadedResults results;  // kept across inputs, like the host's state
    using namespace veltrano::results;
    const auto error = load(lock, results, folder().string(), downsample);
    // For checking seeds: VELTRANO_FUZZ_VERBOSE=1 results_fuzz <file> prints the load's outcome.
    static const bool verbose = std::getenv("VELTRANO_FUZZ_VERBOSE") != nullptr;
    if (verbose) std::fprintf(stderr, "load: %s\n", error ? error->c_str() : "ok");
    (void)metadata_json(lock, results);
    (void)top_json(lock, results);
    for (std::int32_t p : {0, 1, -1, 5, -5, 10, -10}) {
        (void)signal_json(lock, results, p, p);
        (void)signal_json(lock, results, p, 0);
        (void)side_json(lock, results, p);
        (void)front_json(lock, results, p);
    }
    return 0;
}
