#include "gl_renderer.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>
#include <string_view>
#include <vector>

#include "../compositing.hpp"

namespace shell::gtk {

namespace {

// The EGL display of GDK's own connection: the one the engine draws on.
EGLDisplay egl_display() {
  auto* display = gdk_display_get_default();
  if (!display) return EGL_NO_DISPLAY;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display))
    return eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, gdk_x11_display_get_xdisplay(display), nullptr);
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display))
    return eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, gdk_wayland_display_get_wl_display(display), nullptr);
#endif
  return EGL_NO_DISPLAY;
}

bool has_word(const char* list, std::string_view name) {
  for (std::string_view rest = list ? list : ""; !rest.empty();) {
    auto end = rest.find(' ');
    if (rest.substr(0, end) == name) return true;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return false;
}

bool has_extension(EGLDisplay display, std::string_view name) {
  return has_word(eglQueryString(display, EGL_EXTENSIONS), name);
}

// Whether every EGL device is a software one, so that no GPU could render
// whatever the display. Cheap: lists devices without loading a driver.
bool only_software_devices() {
  if (!has_extension(EGL_NO_DISPLAY, "EGL_EXT_device_enumeration") ||
      !has_extension(EGL_NO_DISPLAY, "EGL_EXT_device_query"))
    return false;
  auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  auto query_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  EGLint count = 0;
  if (!query_devices || !query_string || !query_devices(0, nullptr, &count) || count <= 0) return false;
  std::vector<EGLDeviceEXT> devices(static_cast<std::size_t>(count));
  if (!query_devices(count, devices.data(), &count)) return false;
  devices.resize(static_cast<std::size_t>(count));
  return std::ranges::all_of(devices, [&](EGLDeviceEXT device) {
    return has_word(query_string(device, EGL_EXTENSIONS), "EGL_MESA_device_software");
  });
}

}  // namespace

std::optional<std::string> gl_renderer() {
  // With no device but Mesa's software one, that one renders whatever the
  // display: its driver is swrast, and no driver needs loading to know it.
  if (only_software_devices()) return std::string("swrast");
  auto display = egl_display();
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return std::nullopt;
  // Left initialized on purpose: the engine's UI process brings up EGL on
  // this display right after, and terminating it would unload the driver (the
  // costly part of the probe) only to have it loaded again. Mesa names its
  // driver without a GL context, which would cost far more.
  if (has_extension(display, "EGL_MESA_query_driver")) {
    auto driver_name =
        reinterpret_cast<PFNEGLGETDISPLAYDRIVERNAMEPROC>(eglGetProcAddress("eglGetDisplayDriverName"));
    if (const char* name = driver_name ? driver_name(display) : nullptr) return std::string(name);
  }
  // Other EGL implementations on desktops drive GPUs only.
  const char* vendor = eglQueryString(display, EGL_VENDOR);
  return vendor ? std::optional<std::string>(vendor) : std::nullopt;
}

void choose_compositing(WebKitSettings* settings) {
  static const Compositing choice = [] {
    auto renderer = gl_renderer();
    return compositing_for(renderer ? std::optional<std::string_view>(*renderer) : std::nullopt);
  }();
  if (choice == Compositing::off)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace shell::gtk
