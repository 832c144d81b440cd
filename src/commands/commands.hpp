#pragma once
// The host's own commands, as the start-up hands them to the shell.

#include <optional>

#include "platform/shell_api.hpp"

namespace veltrano::host {

// Answers the eight host commands; nullopt when `call.command` is not one of them.
std::optional<platform::Reply> dispatch_command(platform::AppHandle& app, const platform::HostCall& call);

// Creates the shared host state and registers it with the shell (first registration wins).
void setup_app_state(platform::AppHandle& app);

}  // namespace veltrano::host
