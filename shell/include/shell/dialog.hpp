#pragma once

#include "shell/plugin.hpp"

namespace shell::dialog {

// The native-dialog plug-in "dialog".
Plugin plugin();

}  // namespace shell::dialog
