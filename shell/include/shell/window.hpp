#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace shell {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

// What a new window is made of. Sizes are logical pixels; the shell scales
// them by the monitor's scale factor.
struct WindowConfig {
  std::string label;
  std::string url;  // a remote address, or the shell's own local address
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  bool decorations = true;
  bool center = false;
  bool resizable = true;
  bool visible = true;
  bool focus = true;
  // Runs in every document of the main frame after the shell's own scripts,
  // before the page's; never in sub-frames.
  std::string init_script;
};

// Builds and shows a window; a label that is taken is refused. Main thread only.
std::expected<void, std::string> build_window(const AppHandle& app, WindowConfig config);
// Main thread only.
bool window_exists(const AppHandle& app, std::string_view label);
// Brings a window to the front and gives it the focus. Main thread only.
std::expected<void, std::string> focus_window(const AppHandle& app, std::string_view label);

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Top-left corner that centres an outer size in a monitor's work area. A window
// larger than the area keeps its size and lies partly outside.
Point centered_position(const Rect& work_area, int outer_width, int outer_height);

}  // namespace shell
