#pragma once

#include <vector>

#include "shell/plugin.hpp"

namespace shell::gtk {

// The built-in command groups: path, event, window, webview, app, resources, image, menu.
std::vector<Plugin> builtin_groups();

}  // namespace shell::gtk
