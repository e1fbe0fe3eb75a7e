#pragma once

#include <expected>
#include <span>
#include <string>

#include "shell/context.hpp"

namespace vardello {

// The compiled-in assets served under the shell's local address.
shell::Assets embedded_assets();

// The 32 x 32 RGBA pixels of the default window icon (icons/32x32.png).
std::span<const unsigned char> default_window_icon_rgba();

// Builds the application context from constants alone. Fails only when a
// compiled-in value does not parse (the remote origin, for instance).
std::expected<shell::Context, std::string> build_app_context(shell::Assets assets);

}  // namespace vardello
