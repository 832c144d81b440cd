// The small groups: operating-system facts, the application's facts, resources, and the granted
// groups this platform does not offer (images, menus); plus the factory.

#include "platform/services/common.hpp"
#include "platform/services/service_classes.hpp"

namespace veltrano::platform::services {

namespace {

class OsService : public CommandService {
public:
    OsService() : CommandService("os") {
        // A reply carries JSON text, hence the quotes inside the literal: the page gets the string
        // linux.
        on("os_type", [](AppHandle&, const ServiceCall&, const Json&, Respond& r) { r(Reply::json("\"linux\"")); });
    }
};

class AppService : public CommandService {
public:
    explicit AppService(const ServiceContext& c) : CommandService("app", c) {
        // Name and version are read through context(app) at each call, not copied in the
        // constructor; json_string turns the plain text into a JSON string.
        on("name", [this](AppHandle& app, const ServiceCall&, const Json&, Respond& r) {
            r(Reply::json(json_string(context(app).product_name)));
        });
        on("version", [this](AppHandle& app, const ServiceCall&, const Json&, Respond& r) {
            r(Reply::json(json_string(context(app).version)));
        });
        // Answers from a constant, so this handler needs neither `this` nor the application's
        // context.
        on("shell_version", [](AppHandle&, const ServiceCall&, const Json&, Respond& r) {
            r(Reply::json(json_string(kShellVersion)));
        });
    }
};

// No command here creates a resource, so there is never one to close.
class ResourcesService : public CommandService {
public:
    ResourcesService() : CommandService("resources") {
        on("close", [](AppHandle&, const ServiceCall&, const Json& a, Respond& r) {
            const Json& rid = arg(a, "rid");
            // The type is checked first, so "7" or 1.5 raises a type error, while 7 is answered
            // with "resource id 7 is invalid"; no input leads to success.
            if (!rid.is_number_integer()) throw ArgError("invalid type for key rid: expected a number");
            r(Reply::error("resource id " + std::to_string(rid.get<std::int64_t>()) + " is invalid"));
        });
    }
};

// A group made up entirely of commands passed to unsupported_commands, as FsService does for the
// few it leaves out.
class UnsupportedService : public CommandService {
public:
    UnsupportedService(std::string group, std::initializer_list<std::string_view> commands)
        : CommandService(std::move(group)) {
        unsupported_commands(commands);
    }
};

}  // namespace

// The services defined above register their commands while they are constructed, so nothing
// further is called on them here. Those that need no application facts take no context.
NeutralServices make_neutral_services(const ServiceContext& context) {
    NeutralServices s;
    s.shell = std::make_unique<ShellService>(context);
    s.fs = std::make_unique<FsService>(context);
    s.os = std::make_unique<OsService>();
    s.path = std::make_unique<PathService>(context);
    s.app = std::make_unique<AppService>(context);
    s.resources = std::make_unique<ResourcesService>();
    // The list type is spelled out because make_unique cannot deduce it from bare braces. The
    // names are literals, so the views stay valid after the list itself is gone.
    s.image = std::make_unique<UnsupportedService>(
        "image", std::initializer_list<std::string_view>{"from_bytes", "from_path", "new", "rgba", "size"});
    s.menu = std::make_unique<UnsupportedService>(
        "menu", std::initializer_list<std::string_view>{
                    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                    "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                    "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                    "set_checked", "set_enabled", "set_icon", "set_text", "text"});
    return s;
}

}  // namespace veltrano::platform::services
