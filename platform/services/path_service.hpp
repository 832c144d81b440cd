#pragma once
// Path operations for the pages ("plugin:path|..."): lexical, "/"-separated, no file access.

#include "platform/services/command_service.hpp"
#include "platform/services/folders.hpp"

namespace veltrano::platform::services {

class PathService : public CommandService {
public:
    explicit PathService(const ServiceContext& context);

private:
    Folders folders_;
};

}  // namespace veltrano::platform::services
