// Stand-in for builds without the host commands: no command is the host's, no state is made.
#include "src/commands/commands.hpp"

namespace veltrano::host {

std::optional<platform::Reply> dispatch_command(platform::AppHandle&, const platform::HostCall&) { return std::nullopt; }
void setup_app_state(platform::AppHandle&) {}

}  // namespace veltrano::host
