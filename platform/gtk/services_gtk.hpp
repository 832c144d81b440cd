#pragma once
// The GTK-bound service groups: dialog, window, webview. Their constructors touch no toolkit
// (they are made before the shell is built); everything native happens inside calls.

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gtk_shell.hpp"
#include "platform/shell_api.hpp"

namespace veltrano::platform::gtk {

// The attribute that marks a page element as its window's drag region: a press on it moves the
// window, a double click toggles maximize.
inline constexpr const char* kDragRegionAttribute = "data-veltrano-drag-region";

std::unique_ptr<Service> make_dialog_service();
// A file chooser's filter of a dialog call: names ending in "." and one of `extensions` ("*": all).
GtkFileFilter* new_file_filter(const std::string& name, const std::vector<std::string>& extensions);
std::unique_ptr<Service> make_window_service();
std::unique_ptr<Service> make_webview_service();

}  // namespace veltrano::platform::gtk
