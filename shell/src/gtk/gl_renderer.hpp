#pragma once

// The GL renderer on the display the web views draw on, and the compositing
// that suits it. Main thread, after GTK is initialized.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace shell::gtk {

// The EGL driver of the default display: Mesa's driver name ("swrast",
// "iris", "radeonsi", ...), else the EGL vendor ("NVIDIA"); none without GL.
std::optional<std::string> gl_renderer();

// Accelerated compositing off where the renderer is a software one or there
// is no GL, the engine's default where a GPU renders (see compositing_for).
// The renderer is probed on the first call and kept for the process.
void choose_compositing(WebKitSettings* settings);

}  // namespace shell::gtk
