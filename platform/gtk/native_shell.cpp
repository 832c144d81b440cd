// The GTK 3 + WebKitGTK back end is this build's native shell.
#include "platform/native_shell.hpp"

#include "platform/gtk/gtk_shell.hpp"

namespace veltrano::platform {

std::unique_ptr<Shell> make_native_shell(std::string key, ShellOptions options) {
    return std::make_unique<gtk::GtkShell>(std::move(key), options);
}

}  // namespace veltrano::platform
