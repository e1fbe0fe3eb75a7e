#pragma once

// The keys that a desktop browser gives a page's window: reload, zoom, find,
// print, back and forward; Ctrl with the wheel zooms too. Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

namespace shell::gtk {

enum class BrowserKey { reload, reload_bypass_cache, zoom_in, zoom_out, zoom_reset, back, forward, find, print };

// What a key press means to the window, or nothing. `state` is the event's
// modifier state; lock keys do not count.
std::optional<BrowserKey> browser_key(guint keyval, GdkModifierType state);

// The zoom level one step from `level` (direction +1 or -1), among the steps a
// browser offers; the ends stay where they are.
double zoom_step(double level, int direction);

// Gives the window the browser keys for its view and packs a find bar above
// the view in `content`. A key that the page handles itself (its default
// prevented) stays with the page.
void add_browser_keys(GtkWindow* window, GtkBox* content, WebKitWebView* view);

}  // namespace shell::gtk
