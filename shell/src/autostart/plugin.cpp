#include "shell/autostart.hpp"

namespace shell::autostart {

Plugin plugin(Options) {
  Plugin p;
  p.name = "autostart";
  p.handle = [](std::string_view command, Invoke&& call) { reject_unknown_command("autostart", command, call); };
  return p;
}

}  // namespace shell::autostart
