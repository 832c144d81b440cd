/*
 * Answers three commands, each with one JSON string. The product name and version come from the
 * base class's context, while the shell version is a constant and needs no context.
 */
#pragma once
// The application's facts for the pages ("plugin:app|..."): product name, version, shell version.

#include "platform/services/command_service.hpp"
#include "platform/services/utf8_repair.hpp"

namespace veltrano::platform::services {

class AppService : public CommandService {
public:
    explicit AppService(const ServiceContext& c) : CommandService("app", c) {
        on("name", [this](AppHandle& app, const ServiceCall&, const Json&, Respond& r) {
            // Read at call time because a name left empty at construction is filled in from the
            // shell by then.
            r(Reply::json(json_string(context(app).product_name)));
        });
        on("version", [this](AppHandle& app, const ServiceCall&, const Json&, Respond& r) {
            r(Reply::json(json_string(context(app).version)));
        });
        on("shell_version", [](AppHandle&, const ServiceCall&, const Json&, Respond& r) {
            r(Reply::json(json_string(kShellVersion)));
        });
    }
};

}  // namespace veltrano::platform::services
