#pragma once
// The shell of this build's back end (platform/gtk/), made behind the neutral Shell: the start-up
// builds it through this factory and so never sees a toolkit type.

#include <memory>
#include <string>

#include "platform/shell.hpp"

namespace veltrano::platform {

std::unique_ptr<Shell> make_native_shell(std::string key, ShellOptions options);

}  // namespace veltrano::platform
