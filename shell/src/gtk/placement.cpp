#include "placement.hpp"

namespace shell::gtk {

namespace {

void move_centered(GtkWindow* window, int width, int height) {
  auto* display = gtk_widget_get_display(GTK_WIDGET(window));
  auto* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  // GTK places windows in logical pixels; scaling both sides gives the same centre.
  auto at = centered_position({area.x, area.y, area.width, area.height}, width, height);
  gtk_window_move(window, at.x, at.y);
}

// The window manager announces its frame in _NET_FRAME_EXTENTS when it takes
// the window on. With the default gravity a move places the frame's corner,
// so the frame's size is what has to be centred.
gboolean on_property(GtkWidget* widget, GdkEventProperty* event, gpointer) {
  if (event->atom != gdk_atom_intern_static_string("_NET_FRAME_EXTENTS") || event->state != GDK_PROPERTY_NEW_VALUE)
    return FALSE;
  // Once: later changes of the frame (a new theme, maximising) must not move it.
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_property), nullptr);
  constexpr auto stays = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN;
  if (gdk_window_get_state(event->window) & stays) return FALSE;
  GdkRectangle frame;
  gdk_window_get_frame_extents(event->window, &frame);
  move_centered(GTK_WINDOW(widget), frame.width, frame.height);
  return FALSE;
}

}  // namespace

void center_window(GtkWindow* window, LogicalSize inner) {
  move_centered(window, static_cast<int>(inner.width), static_cast<int>(inner.height));
  gtk_widget_add_events(GTK_WIDGET(window), GDK_PROPERTY_CHANGE_MASK);
  g_signal_connect(window, "property-notify-event", G_CALLBACK(on_property), nullptr);
}

}  // namespace shell::gtk
