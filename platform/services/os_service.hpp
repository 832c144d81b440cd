#pragma once
// The operating-system facts for the pages ("plugin:os|...").

#include "platform/services/command_service.hpp"

namespace veltrano::platform::services {

class OsService : public CommandService {
public:
    OsService() : CommandService("os") {
        on("os_type", [](AppHandle&, const ServiceCall&, const Json&, Respond& r) { r(Reply::json("\"linux\"")); });
    }
};

}  // namespace veltrano::platform::services
