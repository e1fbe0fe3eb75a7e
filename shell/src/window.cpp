/*
 * Window operations forwarded to the core's backend. Without a backend, building and focusing fail
 * with a message and window_exists is false. centered_position is plain arithmetic.
 */
#include "shell/window.hpp"

#include "core.hpp"

namespace shell {

namespace {
detail::Backend* backend(const AppHandle& app) { return app.core().backend; }
}  // namespace

std::expected<void, std::string> build_window(const AppHandle& app, WindowConfig config) {
  if (!backend(app)) return std::unexpected("no windowing backend");
  return backend(app)->build_window(std::move(config));
}

bool window_exists(const AppHandle& app, std::string_view label) {
  return backend(app) && backend(app)->has_window(label);
}

std::expected<void, std::string> focus_window(const AppHandle& app, std::string_view label) {
  if (!backend(app)) return std::unexpected("no windowing backend");
  return backend(app)->focus_window(label);
}

// For example, an area at x 0 with width 1920 and an outer width of 800 gives x 560; a window
// wider than the area gets a negative offset, such as -100 for 1000 in 800.
Point centered_position(const Rect& work_area, int outer_width, int outer_height) {
  return {work_area.x + (work_area.width - outer_width) / 2, work_area.y + (work_area.height - outer_height) / 2};
}

}  // namespace shell
