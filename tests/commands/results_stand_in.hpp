#pragma once
// A recording stand-in for results reading, so the dispatcher's tests can see exactly what it
// hands on and answer what they choose.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/results/results_api.hpp"

struct veltrano::results::LoadedResults::Data {
    std::vector<std::string> calls;         // e.g. "load /r 5", "signal 1 -2"
    std::optional<std::string> load_error;  // what the next load answers
    std::vector<float> signal;              // what signal_json writes
    bool out_of_memory = false;             // every call fails to allocate, with the lock held
};

namespace stand_in {
inline veltrano::results::LoadedResults::Data& data(veltrano::results::LoadedResults& r) { return *r.data; }
}  // namespace stand_in
