// The window group: queries and actions on the application's windows.

#include <string_view>

#include "groups.hpp"

namespace shell::gtk {

namespace {

// Before a window is realized it has no GdkWindow. The empty state returned then makes every flag
// query below answer false.
GdkWindowState state_of(GtkWindow* window) {
  auto* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}

// Resolves the target window from the "label" argument, and is shared by every query and action
// below.
constexpr auto label = arg<TargetWindow>("label");

// A query of the window that "label" names, or of the caller's.
template <class F>
Command query(std::string_view name, F fn) {
  // `fn` sees only the GtkWindow, and whatever it returns becomes the command's answer.
  return command(name, Thread::main, [fn](Invoke&, TargetWindow t) { return fn(t->window); }, label);
}

// An action on that window; it answers null.
template <class F>
Command action(std::string_view name, F fn) {
  return command(name, Thread::main, [fn](Invoke&, TargetWindow t) {
    fn(t->window);
    return nullptr;
  }, label);
}

// Both the position and the size are multiplied by the same integer scale, so a logical rectangle
// becomes physical pixels.
Json rect_json(const GdkRectangle& r, int scale) {
  return {{"position", physical_position(r.x, r.y, scale)}, {"size", physical_size(r.width, r.height, scale)}};
}

Json monitor_json(GdkMonitor* monitor) {
  // A lookup that found no monitor answers JSON null, so callers can pass its result straight
  // through.
  if (!monitor) return nullptr;
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  Json out = rect_json(geometry, scale);
  // GDK may report no model for a monitor, and then the name is null rather than an empty string.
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
    // The frame extents include the decorations drawn around the window, so they differ from the
    // inner size and position.
    gdk_window_get_frame_extents(gdk, &frame);
  } else {
    // Without a GdkWindow there are no extents, so the position and size GTK plans to give the
    // window are used, without any frame.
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
  // g_object_get hands back a newly allocated copy of the theme name, which CString then owns and
  // frees.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
  CString name(theme);
  std::string_view text = name ? name.get() : "";
  // Dark is reported when the application-wide preference is set or when the theme name has a dark
  // variant suffix. For example, "Foo-dark" and "Foo:dark" both count, while "Foo" alone does not.
  return dark || text.ends_with("-dark") || text.ends_with(":dark");
}

}  // namespace

Plugin window_group() {
  return commands_plugin("window", {

  // ---- queries ----
  command("get_all_windows", Thread::main, [](Invoke& call) {
    Json labels = Json::array();
    for (const auto& e : backend(call.app).windows()) labels.push_back(e.label);
    return labels;
  }),
  query("scale_factor", [](GtkWindow* w) { return static_cast<double>(scale_of(GTK_WIDGET(w))); }),
  query("inner_size", [](GtkWindow* w) {
    int width = 0, height = 0;
    // This is the client area in logical pixels, without the frame.
    gtk_window_get_size(w, &width, &height);
    return physical_size(width, height, scale_of(GTK_WIDGET(w)));
  }),
  query("outer_size", [](GtkWindow* w) {
    auto frame = frame_of(w);
    return physical_size(frame.width, frame.height, scale_of(GTK_WIDGET(w)));
  }),
  query("inner_position", [](GtkWindow* w) {
    int x = 0, y = 0;
    // The origin of the client area in root coordinates; it stays (0, 0) until the window is
    // realized.
    if (auto* gdk = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_origin(gdk, &x, &y);
    return physical_position(x, y, scale_of(GTK_WIDGET(w)));
  }),
  query("outer_position", [](GtkWindow* w) {
    auto frame = frame_of(w);
    return physical_position(frame.x, frame.y, scale_of(GTK_WIDGET(w)));
  }),
  query("is_fullscreen", [](GtkWindow* w) { return (state_of(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0; }),
  query("is_minimized", [](GtkWindow* w) { return (state_of(w) & GDK_WINDOW_STATE_ICONIFIED) != 0; }),
  query("is_maximized", [](GtkWindow* w) { return gtk_window_is_maximized(w) != FALSE; }),
  query("is_always_on_top", [](GtkWindow* w) { return (state_of(w) & GDK_WINDOW_STATE_ABOVE) != 0; }),
  query("is_focused", [](GtkWindow* w) { return gtk_window_is_active(w) != FALSE; }),
  query("is_decorated", [](GtkWindow* w) { return gtk_window_get_decorated(w) != FALSE; }),
  query("is_resizable", [](GtkWindow* w) { return gtk_window_get_resizable(w) != FALSE; }),
  // GTK lets a window be maximized exactly when it may be resized.
  query("is_maximizable", [](GtkWindow* w) { return gtk_window_get_resizable(w) != FALSE; }),
  // The shell never takes minimizing away from a window.
  query("is_minimizable", [](GtkWindow*) { return true; }),
  query("is_closable", [](GtkWindow* w) { return gtk_window_get_deletable(w) != FALSE; }),
  query("is_visible", [](GtkWindow* w) { return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE; }),
  query("is_enabled", [](GtkWindow* w) { return gtk_widget_get_sensitive(GTK_WIDGET(w)) != FALSE; }),
  query("title", [](GtkWindow* w) {
    const char* title = gtk_window_get_title(w);
    return std::string(title ? title : "");
  }),
  query("theme", [](GtkWindow*) { return std::string(prefers_dark() ? "dark" : "light"); }),
  query("current_monitor", [](GtkWindow* w) {
    auto* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    // A window that is not realized has no monitor to ask about, so it answers null.
    return gdk ? monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk)) : Json(nullptr);
  }),
  command("primary_monitor", Thread::main, [](Invoke&) -> Json {
    return monitor_json(gdk_display_get_primary_monitor(gdk_display_get_default()));
  }),
  command("available_monitors", Thread::main, [](Invoke&) -> Json {
    auto* display = gdk_display_get_default();
    Json out = Json::array();
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
      out.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return out;
  }),
  command("monitor_from_point", Thread::main, [](Invoke&, double x, double y) -> Json {
    auto* display = gdk_display_get_default();
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      auto* monitor = gdk_display_get_monitor(display, i);
      int scale = gdk_monitor_get_scale_factor(monitor);
      GdkRectangle g;
      gdk_monitor_get_geometry(monitor, &g);
      // The point is physical while monitor geometry is logical, so each edge is multiplied by the
      // monitor's scale. For example, a monitor at logical x 1920, width 1280, scale 2 spans
      // physical 3840 to 6400, so x 4000 falls on it. Right and bottom edges are excluded.
      if (x >= g.x * scale && x < (g.x + g.width) * scale && y >= g.y * scale && y < (g.y + g.height) * scale)
        return monitor_json(monitor);
    }
    // A point outside every monitor answers null.
    return nullptr;
  }, arg<double>("x"), arg<double>("y")),
  command("cursor_position", Thread::main, [](Invoke&) -> Json {
    auto* display = gdk_display_get_default();
    auto [x, y] = pointer_position(display);
    // The scale comes from the monitor under the pointer, and falls back to 1 when there is none.
    auto* monitor = gdk_display_get_monitor_at_point(display, x, y);
    return physical_position(x, y, monitor ? gdk_monitor_get_scale_factor(monitor) : 1);
  }),
  // What a double click on a title bar does: only for windows that may be resized.
  action("internal_toggle_maximize", [](GtkWindow* w) {
    // On a window that may not be resized, the double click does nothing.
    if (gtk_window_get_resizable(w)) toggle_maximize(w);
  }),

  // ---- actions ----
  action("close", [](GtkWindow* w) { gtk_window_close(w); }),
  action("hide", [](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); }),
  action("show", [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); }),
  action("maximize", [](GtkWindow* w) { gtk_window_maximize(w); }),
  action("unmaximize", [](GtkWindow* w) { gtk_window_unmaximize(w); }),
  action("toggle_maximize", toggle_maximize),
  action("minimize", [](GtkWindow* w) { gtk_window_iconify(w); }),
  action("unminimize", [](GtkWindow* w) { gtk_window_deiconify(w); }),
  action("set_focus", [](GtkWindow* w) { gtk_window_present(w); }),
  command("set_fullscreen", Thread::main, [](Invoke&, bool value, TargetWindow t) {
    if (value) {
      gtk_window_fullscreen(t->window);
    } else {
      gtk_window_unfullscreen(t->window);
    }
    return nullptr;
  }, arg<bool>("value"), label),
  action("start_dragging", [](GtkWindow* w) {
    // The move starts from the pointer's current logical root position, as if the primary button
    // had been pressed there.
    auto [x, y] = pointer_position(gtk_widget_get_display(GTK_WIDGET(w)));
    gtk_window_begin_move_drag(w, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
  }),

  });
}

}  // namespace shell::gtk
