#include "shell/dialog.hpp"

namespace shell::dialog {

Plugin plugin() {
  Plugin p;
  p.name = "dialog";
  p.handle = [](std::string_view command, Invoke&& call) { reject_unknown_command("dialog", command, call); };
  return p;
}

}  // namespace shell::dialog
