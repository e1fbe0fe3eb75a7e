#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/plugin.hpp"

namespace shell::autostart {

struct Options {
  std::vector<std::string> args;       // launch arguments of the start-at-login entry
  std::optional<std::string> app_name;  // absent: the package's product name
};

// The start-at-login plug-in "autostart".
Plugin plugin(Options options);

}  // namespace shell::autostart
