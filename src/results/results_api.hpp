#pragma once
// What the host commands need of results reading. The loaded result lives inside the host's
// shared state and is guarded by that state's mutex, which every function here takes itself:
// the loader for its whole run, the queries only while they copy (their JSON text is written
// after the lock is released).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace veltrano::results {

// The one loaded result (metadata, top view, traces, sections); its content is private to
// results reading. Starts empty, with the metadata at its start value.
class LoadedResults {
public:
    LoadedResults();
    ~LoadedResults();
    LoadedResults(const LoadedResults&) = delete;
    LoadedResults& operator=(const LoadedResults&) = delete;

    struct Data;
    std::unique_ptr<Data> data;
};

// Loads the result folder `path`, downsampling every A-scan by `downsample`.
// Answers nullopt on success, or the loader's error text.
std::optional<std::string> load(std::mutex& lock, LoadedResults& results, std::string_view path,
                                std::uint64_t downsample);

// The five queries; each answers compact JSON text.
std::string metadata_json(std::mutex& lock, const LoadedResults& results);
std::string top_json(std::mutex& lock, const LoadedResults& results);
std::string signal_json(std::mutex& lock, const LoadedResults& results, std::int32_t x, std::int32_t y);
std::string side_json(std::mutex& lock, const LoadedResults& results, std::int32_t y);
std::string front_json(std::mutex& lock, const LoadedResults& results, std::int32_t x);

}  // namespace veltrano::results
