#pragma once
// The neutral platform services (no GTK or WebKit here): file access, paths, process control,
// operating-system facts, the application's facts, and the granted groups this platform does not
// offer. The start-up registers them with the shell in its fixed order.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/permissions.hpp"
#include "platform/shell_api.hpp"

namespace veltrano::platform::services {

// The version of our web-view shell, answered by "plugin:app|shell_version".
inline constexpr const char* kShellVersion = "0.0.0";

// Opens an address with the desktop's default handler; answers an error text, empty on success.
using AddressOpener = std::function<std::string(const std::string& address)>;

// What the services need to know. Left empty, the permission table, the shipped programs, the
// product name and version come from the running shell's application context.
struct ServiceContext {
    const config::PermissionTable* permissions = nullptr;
    std::vector<std::string> external_programs;  // "binaries/<name>"
    std::string product_name;
    std::string version;
    std::filesystem::path exe_dir;        // empty: the running executable's folder
    std::filesystem::path documents_dir;  // empty: the user's documents folder
    AddressOpener opener;                 // empty: the desktop's default handler
};

// The neutral services, one per group; register them in the shell's order: shell, fs, os
// (after dialog), then path, (event, window, webview,) app, resources, image, menu.
struct NeutralServices {
    std::unique_ptr<Service> shell, fs, os, path, app, resources, image, menu;
};

NeutralServices make_neutral_services(const ServiceContext& context);

}  // namespace veltrano::platform::services
