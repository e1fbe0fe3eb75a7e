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

std::expected<WindowEntry*, std::string> target_window(const builtins::Request& request, std::string_view key) {
  auto label = request.optional<std::string>(key);
  if (!label) return std::unexpected(label.error());
  auto name = label->value_or(request.call.window);
  auto* entry = backend(request.call.app).find(name);
  if (!entry) return std::unexpected("window `" + name + "` not found");
  return entry;
}

int scale_of(GtkWidget* widget) { return gtk_widget_get_scale_factor(widget); }

Json physical_position(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }

Json physical_size(int width, int height, int scale) { return {{"width", width * scale}, {"height", height * scale}}; }

}  // namespace shell::gtk
