#pragma once

// Where a new window goes on the screen. Main thread only.

#include <gtk/gtk.h>

#include "shell/window.hpp"

namespace shell::gtk {

// Centres a window that is not shown yet in the primary monitor's work area:
// by its inner size at first, and by its outer size once the window manager
// has said how large a frame it adds. Without a window manager the first
// place is the last.
void center_window(GtkWindow* window, LogicalSize inner);

}  // namespace shell::gtk
