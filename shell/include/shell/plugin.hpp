#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/invoke.hpp"

namespace shell {

// A plug-in or built-in command group: pages reach it as "plugin:<name>|<command>".
struct Plugin {
  std::string name;
  // Runs once while the application is built, on the main thread, in the order
  // the plug-ins were added; an error fails the build.
  std::function<std::expected<void, std::string>(const AppHandle& app)> init;
  // Takes every allowed call of this plug-in on the main thread; `command` is
  // the part after "|". It must answer the call exactly once (usually from a task).
  std::function<void(std::string_view command, Invoke&& call)> handle;
  // Runs once on the main thread when the last window has closed, before the
  // process ends: what must not be lost with it is finished here.
  std::function<void(const AppHandle& app)> exit;
};

// Rejects a call with the text for a command the plug-in does not have.
void reject_unknown_command(std::string_view plugin, std::string_view command, Invoke& call);

}  // namespace shell
