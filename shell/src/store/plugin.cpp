#include "shell/store.hpp"

namespace shell::store {

Plugin plugin() {
  Plugin p;
  p.name = "store";
  p.handle = [](std::string_view command, Invoke&& call) { reject_unknown_command("store", command, call); };
  return p;
}

}  // namespace shell::store
