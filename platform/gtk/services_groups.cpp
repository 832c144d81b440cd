// The platform's service groups in the order the start-up registers them.
#include "platform/gtk/services_gtk.hpp"
#include "platform/service_groups.hpp"
#include "platform/services/services.hpp"

namespace veltrano::platform {

// The context is not built yet: the services read what they need from the shell at first use.
ServiceGroups service_groups() {
    services::NeutralServices n = services::make_neutral_services({});
    ServiceGroups out;
    out.plugins.push_back(gtk::make_dialog_service());
    out.plugins.push_back(std::move(n.shell));
    out.plugins.push_back(std::move(n.fs));
    out.plugins.push_back(std::move(n.os));

    out.builtins.push_back(std::move(n.path));
    out.builtins.push_back(gtk::make_window_service());
    out.builtins.push_back(gtk::make_webview_service());
    out.builtins.push_back(std::move(n.app));
    out.builtins.push_back(std::move(n.resources));
    out.builtins.push_back(std::move(n.image));
    out.builtins.push_back(std::move(n.menu));
    return out;
}

}  // namespace veltrano::platform
