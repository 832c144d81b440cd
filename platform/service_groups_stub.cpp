// Stand-in for builds without the services library: no platform groups beyond the shell's own.
#include "platform/service_groups.hpp"

namespace veltrano::platform {

std::vector<std::unique_ptr<Service>> plugin_service_groups() { return {}; }
std::vector<std::unique_ptr<Service>> builtin_service_groups() { return {}; }

}  // namespace veltrano::platform
