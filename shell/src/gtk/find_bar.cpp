/*
 * Builds a find bar that drives the web view's WebKit find controller. find_bar_new packs a search
 * entry and two arrow buttons into a GtkSearchBar. Typing starts a new search, while Enter,
 * Shift+Enter and the buttons step through the matches. The controller's found and not-found
 * signals switch the entry's error style on and off. Each handler gets the view or the entry as
 * user data, so the only state is in the widgets and the controller.
 */
#include "find_bar.hpp"

namespace shell::gtk {

namespace {

// Passed as the maximum match count of every search the entry starts.
constexpr guint max_marked_matches = 1000;

WebKitFindController* finder(gpointer view) { return webkit_web_view_get_find_controller(WEBKIT_WEB_VIEW(view)); }

void mark_failed(GtkWidget* entry, bool failed) {
  auto* style = gtk_widget_get_style_context(entry);
  failed ? gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR)
         : gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
}

void on_changed(GtkSearchEntry* entry, gpointer view) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
  // Clearing the entry ends the search and clears the error style instead of searching for an
  // empty string.
  if (!*text) {
    webkit_find_controller_search_finish(finder(view));
    mark_failed(GTK_WIDGET(entry), false);
    return;
  }
  // Each edit starts a fresh search, and the controller's answer later reaches on_found or
  // on_not_found to set the entry's style.
  webkit_find_controller_search(finder(view), text,
                                WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND,
                                max_marked_matches);
}

void step(gpointer view, bool back) {
  auto* controller = finder(view);
  // With no search text there is nothing to step through, so the key or click does nothing.
  if (!webkit_find_controller_get_search_text(controller)) return;
  back ? webkit_find_controller_search_previous(controller) : webkit_find_controller_search_next(controller);
}

gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer view) {
  // Only the Enter keys are taken; returning FALSE lets the entry handle typing, Escape and every
  // other key.
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter && event->keyval != GDK_KEY_ISO_Enter)
    return FALSE;
  // Shift+Enter steps back and plain Enter forward; TRUE keeps the entry from handling the key
  // itself.
  step(view, (event->state & GDK_SHIFT_MASK) != 0);
  return TRUE;
}

void on_next(GtkButton*, gpointer view) { step(view, false); }
void on_previous(GtkButton*, gpointer view) { step(view, true); }

void on_found(WebKitFindController*, guint, gpointer entry) { mark_failed(GTK_WIDGET(entry), false); }
void on_not_found(WebKitFindController*, gpointer entry) { mark_failed(GTK_WIDGET(entry), true); }

// Closing the bar (Escape, its close button) ends the search and gives the
// keys back to the page.
void on_mode(GObject* bar, GParamSpec*, gpointer view) {
  // The notify fires on opening as well as closing; only closing ends the search.
  if (gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar))) return;
  webkit_find_controller_search_finish(finder(view));
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

GtkWidget* icon_button(const char* icon, const char* tip) {
  auto* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, tip);
  // Clicking an arrow leaves the focus in the entry, so Enter keeps stepping afterwards.
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

}  // namespace

FindBar find_bar_new(WebKitWebView* view) {
  auto* entry = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 30);
  auto* previous = icon_button("go-up-symbolic", "Previous match (Shift+Enter)");
  auto* next = icon_button("go-down-symbolic", "Next match (Enter)");
  auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(row), GTK_STYLE_CLASS_LINKED);
  gtk_container_add(GTK_CONTAINER(row), entry);
  gtk_container_add(GTK_CONTAINER(row), previous);
  gtk_container_add(GTK_CONTAINER(row), next);

  auto* bar = gtk_search_bar_new();
  gtk_container_add(GTK_CONTAINER(bar), row);
  // Connecting the entry makes Escape in it close the bar.
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar), GTK_ENTRY(entry));
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar), TRUE);

  g_signal_connect(entry, "search-changed", G_CALLBACK(on_changed), view);
  g_signal_connect(entry, "key-press-event", G_CALLBACK(on_entry_key), view);
  g_signal_connect(previous, "clicked", G_CALLBACK(on_previous), view);
  g_signal_connect(next, "clicked", G_CALLBACK(on_next), view);
  g_signal_connect(bar, "notify::search-mode-enabled", G_CALLBACK(on_mode), view);
  auto* controller = webkit_web_view_get_find_controller(view);
  // Connected with the entry as the object, so the handler goes away with the entry while the
  // controller lives on with the view.
  g_signal_connect_object(controller, "found-text", G_CALLBACK(on_found), entry, GConnectFlags{});
  g_signal_connect_object(controller, "failed-to-find-text", G_CALLBACK(on_not_found), entry, GConnectFlags{});
  return {bar, entry};
}

void find_bar_open(const FindBar& find) {
  // The entry is hidden until the bar slides open, and gets the focus at
  // once: realized now, it can take the rest of the key that opened it.
  gtk_widget_realize(find.entry);
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(find.bar), TRUE);
  // Selects the text, so the next word typed replaces it.
  gtk_widget_grab_focus(find.entry);
}

}  // namespace shell::gtk
