#pragma once

// The built-in command groups that need the GTK backend, and what they share.
//
// Answers, for all groups: positions {"x", "y"} and sizes {"width", "height"}
// are physical pixels (GTK's logical pixels times the scale factor), as
// integers; a scale factor is a number. A monitor is
//   {"name": string | null, "position": {x, y}, "size": {width, height},
//    "scaleFactor": number, "workArea": {"position": {x, y}, "size": {width, height}}}.
// Commands that act on a window take the caller's window unless the argument
// "label" (window group) or "window" (menu group) names another; an unknown
// label is an error.
//
// window: every query answers its value (is_* a boolean, title a string, theme
//   "light" or "dark", current/primary_monitor a monitor or null,
//   available_monitors a list, monitor_from_point {x, y} a monitor or null,
//   get_all_windows the labels); the actions answer null once GTK has been
//   asked (a window manager finishes them later). set_fullscreen takes
//   {"value": boolean}.
// webview: get_all_webviews [{"label", "windowLabel"}]; webview_position and
//   webview_size (the view within its window); internal_toggle_devtools null.
// event: listen {event, target?, handler} answers the event id; unlisten
//   {event, eventId}, emit {event, payload?} and emit_to {target, event,
//   payload?} answer null. A page's callback `handler` gets
//   {"event", "id", "payload"}; targets as in builtins/events.hpp.
// image: new {rgba: [byte], width, height}, from_bytes {bytes: [byte]} and
//   from_path {path} answer a resource id; rgba {rid} the bytes, size {rid}
//   {width, height}.
// menu: see menu.cpp.

#include <expected>
#include <string>

#include "../backend.hpp"
#include "builtins/group.hpp"

namespace shell::gtk {

Plugin window_group();
Plugin webview_group();
Plugin event_group();
Plugin image_group();
Plugin menu_group();

// An argument that names a window by its label; absent, the caller's window.
struct TargetWindow {
  WindowEntry* entry;
  WindowEntry* operator->() const { return entry; }

  static std::expected<TargetWindow, std::string> decode(const Invoke& call, std::string_view key,
                                                         std::string_view command);
};

int scale_of(GtkWidget* widget);
Json physical_position(int x, int y, int scale);
Json physical_size(int width, int height, int scale);

}  // namespace shell::gtk
