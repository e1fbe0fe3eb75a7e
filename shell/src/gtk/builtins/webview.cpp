// The webview group: where each window's web view is, and its inspector.

#include "groups.hpp"

namespace shell::gtk {

namespace {

using builtins::Commands;
using builtins::Request;
using builtins::Result;

}  // namespace

Plugin webview_group() {
  Commands c;
  c["get_all_webviews"] = [](const Request& r) -> Result {
    Json out = Json::array();
    for (const auto& e : backend(r.call.app).windows()) out.push_back({{"label", e.label}, {"windowLabel", e.label}});
    return out;
  };
  // Relative to the window's inner area: below a window menu, if there is one.
  c["webview_position"] = on_target("label", [](WindowEntry& e) -> Result {
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(e.view), GTK_WIDGET(e.window), 0, 0, &x, &y);
    return physical_position(x, y, scale_of(GTK_WIDGET(e.view)));
  });
  c["webview_size"] = on_target("label", [](WindowEntry& e) -> Result {
    auto* view = GTK_WIDGET(e.view);
    return physical_size(gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view),
                         scale_of(view));
  });
  c["internal_toggle_devtools"] = on_target("label", [](WindowEntry& e) -> Result {
    auto* settings = webkit_web_view_get_settings(e.view);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    auto* inspector = webkit_web_view_get_inspector(e.view);
    if (webkit_web_inspector_get_web_view(inspector)) {
      webkit_web_inspector_close(inspector);
    } else {
      webkit_web_inspector_show(inspector);
    }
    return nullptr;
  });
  return builtins::group("webview", std::move(c));
}

}  // namespace shell::gtk
