/*
 * Answers the results calls without reading any file. Each function takes the caller's lock, notes
 * its call as text in Data::calls and returns a prepared answer: load and signal_json take theirs
 * from Data, which a test fills beforehand, and the others return fixed texts.
 */
#include "tests/commands/results_stand_in.hpp"

#include <new>

#include "common/json/json_writer.hpp"

namespace veltrano::results {
namespace {
// Call it with the lock held, since it changes calls. The const on results does not reach Data
// behind the pointer. The call is noted before the throw, so a failing call is recorded too, and
// the exception releases the lock through the caller's guard.
void record(const LoadedResults& results, std::string call) {
    results.data->calls.push_back(std::move(call));
    if (results.data->out_of_memory) throw std::bad_alloc();
}
}  // namespace

LoadedResults::LoadedResults() : data(std::make_unique<Data>()) {}
LoadedResults::~LoadedResults() = default;

std::optional<std::string> load(std::mutex& lock, LoadedResults& results, std::string_view path,
                                std::uint64_t downsample) {
    std::lock_guard guard(lock);
    record(results, "load " + std::string(path) + " " + std::to_string(downsample));
    // The error is copied and not cleared, so later loads answer the same until the test changes
    // it.
    return results.data->load_error;
}

std::string metadata_json(std::mutex& lock, const LoadedResults& results) {
    std::lock_guard guard(lock);
    record(results, "metadata");
    return "{}";
}

std::string top_json(std::mutex& lock, const LoadedResults& results) {
    std::lock_guard guard(lock);
    record(results, "top");
    return "[]";
}

std::string signal_json(std::mutex& lock, const LoadedResults& results, std::int32_t x, std::int32_t y) {
    // The samples are copied under the lock and formatted after its release, so text building
    // never holds up another user of the lock.
    std::vector<float> copy;
    {
        std::lock_guard guard(lock);
        record(results, "signal " + std::to_string(x) + " " + std::to_string(y));
        copy = results.data->signal;
    }
    std::string out = "[";
    for (std::size_t i = 0; i < copy.size(); ++i) {
        if (i != 0) out.push_back(',');
        common::json::append_f32(out, copy[i]);
    }
    out.push_back(']');
    return out;
}

std::string side_json(std::mutex& lock, const LoadedResults& results, std::int32_t y) {
    std::lock_guard guard(lock);
    record(results, "side " + std::to_string(y));
    return "[]";
}

std::string front_json(std::mutex& lock, const LoadedResults& results, std::int32_t x) {
    std::lock_guard guard(lock);
    record(results, "front " + std::to_string(x));
    return "[]";
}

}  // namespace veltrano::results
