#pragma once
// The product's window icon, decoded from icons/icon.ico when the program is built.

#include "config/app_context.hpp"

namespace veltrano::config {

// 256 by 256 pixels, RGBA (not premultiplied), rows from the top; constant data of the program.
const WindowIcon& window_icon();

}  // namespace veltrano::config
