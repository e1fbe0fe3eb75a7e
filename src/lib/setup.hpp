#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/window.hpp"

namespace vardello {

// The settings of the main window on the given remote address.
shell::WindowConfig main_window_config(std::string address);

// Creates the main window; called by the shell once its event loop is ready.
std::expected<void, std::string> setup(const shell::AppHandle& app);

}  // namespace vardello
