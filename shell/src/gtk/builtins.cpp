#include "builtins.hpp"

namespace shell::gtk {

std::vector<Plugin> builtin_groups() { return {}; }

}  // namespace shell::gtk
