// The webview group: where each window's web view is, and its inspector.

#include "groups.hpp"

namespace shell::gtk {

Plugin webview_group() {
  constexpr auto label = arg<TargetWindow>("label");
  return commands_plugin(
      "webview",
      {
          command("get_all_webviews", Thread::main,
                  [](Invoke& call) {
                    // Each window holds a single web view, so the web view's label and its
                    // window's label are the same value.
                    Json out = Json::array();
                    for (const auto& e : backend(call.app).windows())
                      out.push_back({{"label", e.label}, {"windowLabel", e.label}});
                    return out;
                  }),
          // Relative to the window's inner area: below a window menu, if there is one.
          command("webview_position", Thread::main,
                  [](Invoke&, TargetWindow t) {
                    int x = 0, y = 0;
                    // Translating the view's origin into the window's coordinates gives the view's
                    // offset inside the window, for example (0, 24) under a 24-pixel menu bar.
                    // That offset is then scaled to physical pixels.
                    gtk_widget_translate_coordinates(GTK_WIDGET(t->view), GTK_WIDGET(t->window), 0, 0, &x, &y);
                    return physical_position(x, y, scale_of(GTK_WIDGET(t->view)));
                  },
                  label),
          command("webview_size", Thread::main,
                  [](Invoke&, TargetWindow t) {
                    auto* view = GTK_WIDGET(t->view);
                    return physical_size(gtk_widget_get_allocated_width(view),
                                         gtk_widget_get_allocated_height(view), scale_of(view));
                  },
                  label),
          command("internal_toggle_devtools", Thread::main,
                  [](Invoke&, TargetWindow t) {
                    auto* settings = webkit_web_view_get_settings(t->view);
                    // Developer extras are turned on every time, so the inspector can open even
                    // when the view's settings had them off.
                    webkit_settings_set_enable_developer_extras(settings, TRUE);
                    auto* inspector = webkit_web_view_get_inspector(t->view);
                    // The inspector has its own web view only while it is shown, which tells an
                    // open inspector from a closed one.
                    if (webkit_web_inspector_get_web_view(inspector)) {
                      webkit_web_inspector_close(inspector);
                    } else {
                      webkit_web_inspector_show(inspector);
                    }
                    // The toggle has no result, so the command answers null.
                    return nullptr;
                  },
                  label),
      });
}

}  // namespace shell::gtk
