#pragma once
// The host's one shared record: the log and the loaded result, guarded together by one mutex.

#include <mutex>
#include <string>
#include <vector>

#include "src/results/results_api.hpp"

namespace veltrano::host {

struct AppState {
    std::mutex mutex;
    // Each entry is the JSON text of one log line, oldest first; only ever appended to.
    std::vector<std::string> logs;
    results::LoadedResults results;
};

}  // namespace veltrano::host
