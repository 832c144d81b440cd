#pragma once
// A child's start: the planned program forked and executed with its standard streams on pipes.

#include <optional>
#include <string>
#include <variant>

#include "platform/services/spawn_policy.hpp"

namespace veltrano::platform::services {

// A child that has started: its process id and the reading ends of its stdout and stderr pipes.
struct StartedChild {
    int pid = -1;
    int out_fd = -1;
    int err_fd = -1;
};

// Starts what `plan` names (a bare name is looked up in PATH first), in the working folder `cwd`
// when given: stdin from /dev/null, stdout and stderr into pipes, no other descriptor of this
// program, killed when this program ends. Answers the child, or the error text ("failed to start
// <program>: ..."), with nothing left running or open; an exec that fails is such an error.
std::variant<StartedChild, std::string> start_child(SpawnPlan plan, const std::optional<std::string>& cwd,
                                                    const std::string& program);

// Closes `fd` when it is open, and marks it closed.
void close_fd(int& fd);

}  // namespace veltrano::platform::services
