#pragma once
// The platform's service groups as the start-up registers them. The services library supplies
// these; a build without it gets empty lists (every platform command then answers "not found").

#include <memory>
#include <vector>

#include "platform/shell_api.hpp"

namespace veltrano::platform {

// The four plugins, in registration order: dialog, shell (process control), fs, os. Their
// constructors must not touch the toolkit: they run before the shell is built.
std::vector<std::unique_ptr<Service>> plugin_service_groups();

// The built-ins other than "event" (the shell's own), in order: path, window, webview, app,
// resources, image, menu.
std::vector<std::unique_ptr<Service>> builtin_service_groups();

}  // namespace veltrano::platform
