#pragma once
// The platform's service groups as the start-up registers them. The services library supplies
// these; a build without it gets empty lists (every platform command then answers "not found").

#include <memory>
#include <vector>

#include "platform/shell_api.hpp"

namespace veltrano::platform {

struct ServiceGroups {
    // The four plugins, in registration order: dialog, shell (process control), fs, os.
    std::vector<std::unique_ptr<Service>> plugins;
    // The built-ins other than "event" (the shell's own), in order: path, window, webview, app,
    // resources, image, menu.
    std::vector<std::unique_ptr<Service>> builtins;
};

// Every group once. Their constructors must not touch the toolkit: they run before the shell is
// built.
ServiceGroups service_groups();

}  // namespace veltrano::platform
