// The factory of the neutral services: one of each group, for the start-up to register.

#include "platform/services/services.hpp"

#include "platform/services/app_service.hpp"
#include "platform/services/fs_service.hpp"
#include "platform/services/os_service.hpp"
#include "platform/services/path_service.hpp"
#include "platform/services/resources_service.hpp"
#include "platform/services/shell_service.hpp"
#include "platform/services/unsupported_service.hpp"

namespace veltrano::platform::services {

// The caller owns what comes back: each service lives as long as its pointer in the result.
NeutralServices make_neutral_services(const ServiceContext& context) {
    NeutralServices s;
    // Its constructor also enters it in the process-wide list that shutdown_all() walks; its
    // destructor takes it out and ends the children still running.
    s.shell = std::make_unique<ShellService>(context);
    // Holds the run folder locks as a member, so destroying it lets go of those still held.
    s.fs = std::make_unique<FsService>(context);
    s.os = std::make_unique<OsService>();
    s.path = std::make_unique<PathService>(context);
    s.app = std::make_unique<AppService>(context);
    s.resources = std::make_unique<ResourcesService>();
    // The list's type is spelled out because make_unique cannot deduce one from bare braces.
    s.image = std::make_unique<UnsupportedService>(
        "image", std::initializer_list<std::string_view>{"from_bytes", "from_path", "new", "rgba", "size"});
    s.menu = std::make_unique<UnsupportedService>(
        "menu", std::initializer_list<std::string_view>{
                    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                    "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                    "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                    "set_checked", "set_enabled", "set_icon", "set_text", "text"});
    // Only the pointers move, so the `this` that ShellService put in its list and handlers stays
    // valid.
    return s;
}

}  // namespace veltrano::platform::services
