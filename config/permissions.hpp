#pragma once
// The permission table: which platform commands the pages of each window may call, and the
// file and process scopes that bound them.

#include <string>
#include <string_view>

namespace veltrano::config {

class PermissionTable {
public:
    // Whether a page of the window `window_label` may call the platform command `command_key`
    // ("plugin:<group>|<command>").
    bool allows(std::string_view window_label, std::string_view command_key) const;

    // The refusal text for a command that is not granted.
    static std::string refusal(std::string_view command_key) {
        return "Command " + std::string(command_key) + " not allowed by ACL";
    }
};

const PermissionTable& permission_table();

}  // namespace veltrano::config
