// The window group: queries and actions on the application's windows.

#include <string_view>

#include "groups.hpp"

namespace shell::gtk {

namespace {

using builtins::Command;
using builtins::Commands;
using builtins::Request;
using builtins::Result;

GdkWindowState state_of(GtkWindow* window) {
  auto* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}

// An action that answers null.
template <class F>
Command action(F fn) {
  return on_target("label", [fn](WindowEntry& e) -> Result {
    fn(e.window);
    return nullptr;
  });
}

template <class F>
Command query(F fn) {
  return on_target("label", [fn](WindowEntry& e) -> Result { return fn(e.window); });
}

Json rect_json(const GdkRectangle& r, int scale) {
  return {{"position", physical_position(r.x, r.y, scale)}, {"size", physical_size(r.width, r.height, scale)}};
}

Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  Json out = rect_json(geometry, scale);
  out["name"] = model ? Json(model) : Json(nullptr);
  out["scaleFactor"] = static_cast<double>(scale);
  out["workArea"] = rect_json(work, scale);
  return out;
}

// The window with its frame, in logical pixels; before it is shown, what GTK
// means to give it.
GdkRectangle frame_of(GtkWindow* window) {
  GdkRectangle frame{};
  if (auto* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_get_frame_extents(gdk, &frame);
  } else {
    gtk_window_get_position(window, &frame.x, &frame.y);
    gtk_window_get_size(window, &frame.width, &frame.height);
  }
  return frame;
}

void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

// Where the pointer is, in logical root coordinates.
std::pair<int, int> pointer_position(GdkDisplay* display) {
  int x = 0, y = 0;
  if (auto* seat = gdk_display_get_default_seat(display))
    if (auto* pointer = gdk_seat_get_pointer(seat)) gdk_device_get_position(pointer, nullptr, &x, &y);
  return {x, y};
}

bool prefers_dark() {
  auto* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
  CString name(theme);
  std::string_view text = name ? name.get() : "";
  return dark || text.ends_with("-dark") || text.ends_with(":dark");
}

}  // namespace

Plugin window_group() {
  Commands c;

  // ---- queries ----
  c["get_all_windows"] = [](const Request& r) -> Result {
    Json labels = Json::array();
    for (const auto& e : backend(r.call.app).windows()) labels.push_back(e.label);
    return labels;
  };
  c["scale_factor"] = query([](GtkWindow* w) { return static_cast<double>(scale_of(GTK_WIDGET(w))); });
  c["inner_size"] = query([](GtkWindow* w) {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    return physical_size(width, height, scale_of(GTK_WIDGET(w)));
  });
  c["outer_size"] = query([](GtkWindow* w) {
    auto frame = frame_of(w);
    return physical_size(frame.width, frame.height, scale_of(GTK_WIDGET(w)));
  });
  c["inner_position"] = query([](GtkWindow* w) {
    int x = 0, y = 0;
    if (auto* gdk = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_origin(gdk, &x, &y);
    return physical_position(x, y, scale_of(GTK_WIDGET(w)));
  });
  c["outer_position"] = query([](GtkWindow* w) {
    auto frame = frame_of(w);
    return physical_position(frame.x, frame.y, scale_of(GTK_WIDGET(w)));
  });
  c["is_fullscreen"] = query([](GtkWindow* w) { return (state_of(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0; });
  c["is_minimized"] = query([](GtkWindow* w) { return (state_of(w) & GDK_WINDOW_STATE_ICONIFIED) != 0; });
  c["is_maximized"] = query([](GtkWindow* w) { return gtk_window_is_maximized(w) != FALSE; });
  c["is_always_on_top"] = query([](GtkWindow* w) { return (state_of(w) & GDK_WINDOW_STATE_ABOVE) != 0; });
  c["is_focused"] = query([](GtkWindow* w) { return gtk_window_is_active(w) != FALSE; });
  c["is_decorated"] = query([](GtkWindow* w) { return gtk_window_get_decorated(w) != FALSE; });
  c["is_resizable"] = query([](GtkWindow* w) { return gtk_window_get_resizable(w) != FALSE; });
  // GTK lets a window be maximized exactly when it may be resized.
  c["is_maximizable"] = query([](GtkWindow* w) { return gtk_window_get_resizable(w) != FALSE; });
  // The shell never takes minimizing away from a window.
  c["is_minimizable"] = query([](GtkWindow*) { return true; });
  c["is_closable"] = query([](GtkWindow* w) { return gtk_window_get_deletable(w) != FALSE; });
  c["is_visible"] = query([](GtkWindow* w) { return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE; });
  c["is_enabled"] = query([](GtkWindow* w) { return gtk_widget_get_sensitive(GTK_WIDGET(w)) != FALSE; });
  c["title"] = query([](GtkWindow* w) {
    const char* title = gtk_window_get_title(w);
    return std::string(title ? title : "");
  });
  c["theme"] = query([](GtkWindow*) { return std::string(prefers_dark() ? "dark" : "light"); });
  c["current_monitor"] = query([](GtkWindow* w) {
    auto* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    return gdk ? monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk)) : Json(nullptr);
  });
  c["primary_monitor"] = [](const Request&) -> Result {
    return monitor_json(gdk_display_get_primary_monitor(gdk_display_get_default()));
  };
  c["available_monitors"] = [](const Request&) -> Result {
    auto* display = gdk_display_get_default();
    Json out = Json::array();
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
      out.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return out;
  };
  c["monitor_from_point"] = [](const Request& r) -> Result {
    auto x = r.required<double>("x");
    if (!x) return std::unexpected(x.error());
    auto y = r.required<double>("y");
    if (!y) return std::unexpected(y.error());
    auto* display = gdk_display_get_default();
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      auto* monitor = gdk_display_get_monitor(display, i);
      int scale = gdk_monitor_get_scale_factor(monitor);
      GdkRectangle g;
      gdk_monitor_get_geometry(monitor, &g);
      if (*x >= g.x * scale && *x < (g.x + g.width) * scale && *y >= g.y * scale && *y < (g.y + g.height) * scale)
        return monitor_json(monitor);
    }
    return nullptr;
  };
  c["cursor_position"] = [](const Request&) -> Result {
    auto* display = gdk_display_get_default();
    auto [x, y] = pointer_position(display);
    auto* monitor = gdk_display_get_monitor_at_point(display, x, y);
    return physical_position(x, y, monitor ? gdk_monitor_get_scale_factor(monitor) : 1);
  };
  // What a double click on a title bar does: only for windows that may be resized.
  c["internal_toggle_maximize"] = action([](GtkWindow* w) {
    if (gtk_window_get_resizable(w)) toggle_maximize(w);
  });

  // ---- actions ----
  c["close"] = action([](GtkWindow* w) { gtk_window_close(w); });
  c["hide"] = action([](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
  c["show"] = action([](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
  c["maximize"] = action([](GtkWindow* w) { gtk_window_maximize(w); });
  c["unmaximize"] = action([](GtkWindow* w) { gtk_window_unmaximize(w); });
  c["toggle_maximize"] = action(toggle_maximize);
  c["minimize"] = action([](GtkWindow* w) { gtk_window_iconify(w); });
  c["unminimize"] = action([](GtkWindow* w) { gtk_window_deiconify(w); });
  c["set_focus"] = action([](GtkWindow* w) { gtk_window_present(w); });
  c["set_fullscreen"] = [](const Request& r) -> Result {
    auto value = r.required<bool>("value");
    if (!value) return std::unexpected(value.error());
    auto entry = target_window(r, "label");
    if (!entry) return std::unexpected(entry.error());
    if (*value) {
      gtk_window_fullscreen((*entry)->window);
    } else {
      gtk_window_unfullscreen((*entry)->window);
    }
    return nullptr;
  };
  c["start_dragging"] = action([](GtkWindow* w) {
    auto [x, y] = pointer_position(gtk_widget_get_display(GTK_WIDGET(w)));
    gtk_window_begin_move_drag(w, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
  });

  return builtins::group("window", std::move(c));
}

}  // namespace shell::gtk
