#include "keys.hpp"

#include <algorithm>
#include <array>
#include <ranges>

#include "find_bar.hpp"
#include "shell/owned.hpp"

namespace shell::gtk {

namespace {

struct Binding {
  guint keyval;
  GdkModifierType modifiers;
  BrowserKey key;
};

constexpr auto ctrl = GDK_CONTROL_MASK;
constexpr auto ctrl_shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
constexpr auto alt = GDK_MOD1_MASK;
constexpr auto none = GdkModifierType{};

constexpr Binding bindings[] = {
    {GDK_KEY_F5, none, BrowserKey::reload},
    {GDK_KEY_r, ctrl, BrowserKey::reload},
    {GDK_KEY_F5, ctrl, BrowserKey::reload_bypass_cache},
    {GDK_KEY_r, ctrl_shift, BrowserKey::reload_bypass_cache},
    // "+" takes Shift on many layouts, "=" is the same key without it.
    {GDK_KEY_plus, ctrl, BrowserKey::zoom_in},
    {GDK_KEY_plus, ctrl_shift, BrowserKey::zoom_in},
    {GDK_KEY_equal, ctrl, BrowserKey::zoom_in},
    {GDK_KEY_KP_Add, ctrl, BrowserKey::zoom_in},
    {GDK_KEY_minus, ctrl, BrowserKey::zoom_out},
    {GDK_KEY_KP_Subtract, ctrl, BrowserKey::zoom_out},
    {GDK_KEY_0, ctrl, BrowserKey::zoom_reset},
    {GDK_KEY_KP_0, ctrl, BrowserKey::zoom_reset},
    {GDK_KEY_Left, alt, BrowserKey::back},
    {GDK_KEY_Right, alt, BrowserKey::forward},
    {GDK_KEY_f, ctrl, BrowserKey::find},
    {GDK_KEY_p, ctrl, BrowserKey::print},
};

constexpr std::array zoom_levels{0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

struct Keys {
  GtkWindow* window;
  WebKitWebView* view;
  FindBar find;
  double wheel = 0;  // smooth scrolling not yet turned into zoom steps
};

void zoom(WebKitWebView* view, int direction) {
  webkit_web_view_set_zoom_level(view, zoom_step(webkit_web_view_get_zoom_level(view), direction));
}

// The print dialog runs a loop of its own until it closes: started from the
// main loop, not from within the key's delivery.
void print_later(GtkWindow* window, WebKitWebView* view) {
  struct Job {
    Ref<GtkWindow> window;
    Ref<WebKitWebView> view;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        if (gtk_widget_get_toplevel(GTK_WIDGET(job->view.get())) == GTK_WIDGET(job->window.get())) {
          auto operation = Ref<WebKitPrintOperation>::adopt(webkit_print_operation_new(job->view.get()));
          webkit_print_operation_run_dialog(operation.get(), job->window.get());
        }
        return G_SOURCE_REMOVE;
      },
      new Job{Ref<GtkWindow>::add(window), Ref<WebKitWebView>::add(view)},
      [](gpointer data) { delete static_cast<Job*>(data); });
}

void run(const Keys& keys, BrowserKey key) {
  auto* view = keys.view;
  switch (key) {
    case BrowserKey::reload: return webkit_web_view_reload(view);
    case BrowserKey::reload_bypass_cache: return webkit_web_view_reload_bypass_cache(view);
    case BrowserKey::zoom_in: return zoom(view, +1);
    case BrowserKey::zoom_out: return zoom(view, -1);
    case BrowserKey::zoom_reset: return webkit_web_view_set_zoom_level(view, 1.0);
    case BrowserKey::back: return webkit_web_view_go_back(view);
    case BrowserKey::forward: return webkit_web_view_go_forward(view);
    case BrowserKey::find: return find_bar_open(keys.find);
    case BrowserKey::print: return print_later(keys.window, view);
  }
}

// The web view stops every key at first and sends it to the page; a key that
// neither the page nor the engine handled comes back through the window, and
// only then reaches this handler, connected after the window's own.
gboolean on_window_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto key = browser_key(event->keyval, static_cast<GdkModifierType>(event->state));
  if (!key) return FALSE;
  run(*static_cast<Keys*>(data), *key);
  return TRUE;
}

// The engine scrolls with Alt and an arrow when the page leaves them alone, so
// they never come back: back and forward are taken before the view has them.
gboolean on_view_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto key = browser_key(event->keyval, static_cast<GdkModifierType>(event->state));
  if (key != BrowserKey::back && key != BrowserKey::forward) return FALSE;
  run(*static_cast<Keys*>(data), *key);
  return TRUE;
}

// Likewise a wheel turn that the page neither scrolled with nor prevented.
// Smooth scrolling (a touchpad) adds up to whole steps.
gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return FALSE;
  auto& keys = *static_cast<Keys*>(data);
  if (event->direction == GDK_SCROLL_UP) keys.wheel -= 1;
  if (event->direction == GDK_SCROLL_DOWN) keys.wheel += 1;
  if (event->direction == GDK_SCROLL_SMOOTH) keys.wheel += event->delta_y;
  for (; keys.wheel <= -1; keys.wheel += 1) zoom(keys.view, +1);
  for (; keys.wheel >= 1; keys.wheel -= 1) zoom(keys.view, -1);
  return event->direction != GDK_SCROLL_LEFT && event->direction != GDK_SCROLL_RIGHT;
}

}  // namespace

std::optional<BrowserKey> browser_key(guint keyval, GdkModifierType state) {
  auto modifiers = static_cast<GdkModifierType>(state & gtk_accelerator_get_default_mod_mask());
  keyval = gdk_keyval_to_lower(keyval);
  for (const auto& b : bindings)
    if (b.keyval == keyval && b.modifiers == modifiers) return b.key;
  return std::nullopt;
}

double zoom_step(double level, int direction) {
  constexpr double near = 0.01;
  if (direction > 0) {
    auto it = std::ranges::find_if(zoom_levels, [&](double z) { return z > level + near; });
    return it == zoom_levels.end() ? std::max(level, zoom_levels.back()) : *it;
  }
  auto below = zoom_levels | std::views::reverse;
  auto it = std::ranges::find_if(below, [&](double z) { return z < level - near; });
  return it == below.end() ? std::min(level, zoom_levels.front()) : *it;
}

void add_browser_keys(GtkWindow* window, GtkBox* content, WebKitWebView* view) {
  auto find = find_bar_new(view);
  // Packed from the end after the view: directly above it, below a menu.
  gtk_box_pack_end(content, find.bar, FALSE, FALSE, 0);
  auto* keys = new Keys{window, view, find};
  auto free_keys = [](gpointer data, GClosure*) { delete static_cast<Keys*>(data); };
  // Freed with the window's handlers, after the view's are gone.
  g_signal_connect_data(window, "key-press-event", G_CALLBACK(on_window_key), keys, free_keys, G_CONNECT_AFTER);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_view_key), keys);
  g_signal_connect_after(view, "scroll-event", G_CALLBACK(on_scroll), keys);
}

}  // namespace shell::gtk
