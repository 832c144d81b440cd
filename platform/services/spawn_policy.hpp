#pragma once
// Which programs a page may start, and with which arguments: the process scope records and the
// programs shipped beside the executable decide.

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "config/permissions.hpp"

namespace veltrano::platform::services {

struct SpawnRequest {
    std::string program;
    std::vector<std::string> args;
    bool sidecar = false;
};

struct SpawnPlan {
    std::string executable;         // absolute path, or a bare name looked up in PATH
    std::vector<std::string> args;  // without argv[0]
};

// Checks a request against the process scope records and the programs shipped beside the
// executable; answers what to start, or the refusal text.
std::variant<SpawnPlan, std::string> plan_spawn(const SpawnRequest& request,
                                                const std::vector<const config::ScopeRecord*>& scopes,
                                                const std::vector<std::string>& external_programs,
                                                const std::filesystem::path& exe_dir);

}  // namespace veltrano::platform::services
