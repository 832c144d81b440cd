#pragma once
// A granted group this platform does not offer (images, menus): every command answers that it is
// not supported here.

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/services/command_service.hpp"

namespace veltrano::platform::services {

class UnsupportedService : public CommandService {
public:
    UnsupportedService(std::string group, std::initializer_list<std::string_view> commands)
        : CommandService(std::move(group)) {
        unsupported_commands(commands);
    }
};

}  // namespace veltrano::platform::services
