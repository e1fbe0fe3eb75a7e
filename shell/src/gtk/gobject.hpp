#pragma once

// The GTK backend's owning wrappers are the shell's own.

#include "shell/owned.hpp"

namespace shell::gtk {
using shell::CString;
using shell::Error;
using shell::Ref;
}  // namespace shell::gtk
