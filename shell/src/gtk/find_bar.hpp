#pragma once

// A small bar above a web view that finds text in its page: typing finds,
// Enter goes to the next match, Shift+Enter to the previous one, Escape
// closes the bar and clears the marks. Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace shell::gtk {

// Both widgets belong to the widget tree that the bar is packed into.
struct FindBar {
  GtkWidget* bar;
  GtkWidget* entry;
};

// A hidden bar for `view`, to be packed above it.
FindBar find_bar_new(WebKitWebView* view);
// Shows the bar with its text selected and the focus in it.
void find_bar_open(const FindBar& find);

}  // namespace shell::gtk
