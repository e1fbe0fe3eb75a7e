// The floor of the start-up and memory figures: one GTK window holding one
// WebKitWebView on the address given, and nothing else. Prints "finished" and
// the microseconds since start when the main frame's load has finished, then
// runs until its window is closed or it is killed.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer started) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto since = Clock::now() - *static_cast<Clock::time_point*>(started);
  std::printf("finished %lld\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(since).count()));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  auto started = Clock::now();
  gtk_init(&argc, &argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: webview_floor URL\n");
    return 2;
  }
  // GTK owns the toplevel and, through it, the view: both go with the window.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "WebKitGTK floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &started);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
