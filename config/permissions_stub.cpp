// Stand-in permission table for builds without the real one: it grants nothing, so every
// platform command is refused and only the host's own commands can run.
#include "config/permissions.hpp"

namespace veltrano::config {

bool PermissionTable::allows(std::string_view, std::string_view) const { return false; }

const PermissionTable& permission_table() {
    static const PermissionTable table;
    return table;
}

}  // namespace veltrano::config
