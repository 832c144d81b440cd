// The platform's service groups in the order the start-up registers them.
#include "platform/gtk/services_gtk.hpp"
#include "platform/service_groups.hpp"
#include "platform/services/services.hpp"

namespace veltrano::platform {

// The context is not built yet: the services read what they need from the shell at first use.
std::vector<std::unique_ptr<Service>> plugin_service_groups() {
    services::NeutralServices n = services::make_neutral_services({});
    std::vector<std::unique_ptr<Service>> out;
    out.push_back(gtk::make_dialog_service());
    out.push_back(std::move(n.shell));
    out.push_back(std::move(n.fs));
    out.push_back(std::move(n.os));
    return out;
}

std::vector<std::unique_ptr<Service>> builtin_service_groups() {
    services::NeutralServices n = services::make_neutral_services({});
    std::vector<std::unique_ptr<Service>> out;
    out.push_back(std::move(n.path));
    out.push_back(gtk::make_window_service());
    out.push_back(gtk::make_webview_service());
    out.push_back(std::move(n.app));
    out.push_back(std::move(n.resources));
    out.push_back(std::move(n.image));
    out.push_back(std::move(n.menu));
    return out;
}

}  // namespace veltrano::platform
