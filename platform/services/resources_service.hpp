#pragma once
// The resources group ("plugin:resources|close"). No command here creates a resource, so there is
// never one to close.

#include <cstdint>
#include <string>

#include "platform/services/command_service.hpp"

namespace veltrano::platform::services {

class ResourcesService : public CommandService {
public:
    ResourcesService() : CommandService("resources") {
        on("close", [](AppHandle&, const ServiceCall&, const Json& a, Respond& r) {
            const Json& rid = arg(a, "rid");
            if (!rid.is_number_integer()) throw ArgError("invalid type for key rid: expected a number");
            r(Reply::error("resource id " + std::to_string(rid.get<std::int64_t>()) + " is invalid"));
        });
    }
};

}  // namespace veltrano::platform::services
