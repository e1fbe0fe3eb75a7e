/*
 * Lists the built-in command groups in registration order and provides helpers for their commands.
 * TargetWindow::decode turns an optional window-label argument into a live window entry, and the
 * physical_* functions scale widget coordinates by the GTK scale factor.
 */
#include "builtins.hpp"

#include "builtins/group.hpp"
#include "builtins/groups.hpp"

namespace shell::gtk {

std::vector<Plugin> builtin_groups() {
  std::vector<Plugin> groups;
  groups.push_back(builtins::path_group());
  groups.push_back(event_group());
  groups.push_back(window_group());
  groups.push_back(webview_group());
  groups.push_back(builtins::app_group());
  groups.push_back(builtins::resources_group());
  groups.push_back(image_group());
  groups.push_back(menu_group());
  return groups;
}

std::expected<TargetWindow, std::string> TargetWindow::decode(const Invoke& call, std::string_view key,
                                                             std::string_view command) {
  auto label = Decode<std::optional<std::string>>::read(call, key, command);
  if (!label) return std::unexpected(std::move(label.error()));
  // Without the argument, the calling window's label is used.
  auto name = label->value_or(call.window);
  auto* entry = backend(call.app).find(name);
  if (!entry) return std::unexpected("window `" + name + "` not found");
  return TargetWindow{entry};
}

int scale_of(GtkWidget* widget) { return gtk_widget_get_scale_factor(widget); }

// Logical units times the scale factor. For example, x 10 at scale 2 gives 20.
Json physical_position(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }

Json physical_size(int width, int height, int scale) { return {{"width", width * scale}, {"height", height * scale}}; }

}  // namespace shell::gtk
