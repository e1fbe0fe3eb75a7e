/*
 * Shows menu nodes with GTK widgets and keeps those widgets in step with the model. Each widget
 * built for a node is bound to it. A Binding stored as object data points back to the node, and
 * the node's widgets list names the widget until it is destroyed. fill and build_item build the
 * shells recursively. rebuild, refresh and set_accelerator reach the live widgets through that
 * list. on_activate runs predefined actions on the window, or calls the page's handler in the
 * webview that made the node. Accelerators go into one accel group per window, passed from the bar
 * to its submenus as object data.
 */
#include "menu_view.hpp"

#include "builtins/events.hpp"
#include "groups.hpp"

namespace shell::gtk::menu {

namespace {

// Ties a widget to its node; released with the widget.
struct Binding {
  // Weak, so that a widget does not keep an item alive once pages and menus have dropped it.
  std::weak_ptr<Node> node;
  // Holding the root keeps a shown bar or pop-up working after a page closes the menu's rid.
  std::shared_ptr<Node> keep;  // for menu bars and pop-ups, which own their menu
  AppHandle app;
};

constexpr const char* binding_key = "shell-menu-binding";
constexpr const char* accels_key = "shell-menu-accels";

Binding* binding_of(GtkWidget* widget) { return static_cast<Binding*>(g_object_get_data(G_OBJECT(widget), binding_key)); }

void bind(GtkWidget* widget, const std::shared_ptr<Node>& node, const AppHandle& app, bool keep) {
  // GObject deletes the Binding when the data is dropped along with the widget.
  g_object_set_data_full(G_OBJECT(widget), binding_key, new Binding{node, keep ? node : nullptr, app},
                         [](gpointer p) { delete static_cast<Binding*>(p); });
  node->widgets.push_back(widget);
  // Unlinks the widget from its node on destroy, so rebuild and refresh never reach a destroyed
  // widget. If the node is already gone, there is nothing to unlink.
  g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                     if (auto* b = binding_of(w))
                       if (auto n = b->node.lock()) std::erase(n->widgets, w);
                   }),
                   nullptr);
}

// The window a menu widget shows in: up through pop-ups and submenus.
GtkWindow* window_of(GtkWidget* widget) {
  // A GtkMenu has no parent inside the window, so the climb follows its attach widget instead. For
  // a submenu that is its menu item; for a pop-up it is the window. A detached chain answers null.
  while (widget) {
    if (GTK_IS_MENU(widget)) {
      widget = gtk_menu_get_attach_widget(GTK_MENU(widget));
    } else if (GTK_IS_WINDOW(widget)) {
      return GTK_WINDOW(widget);
    } else {
      widget = gtk_widget_get_parent(widget);
    }
  }
  return nullptr;
}

void run_predefined(Predefined item, GtkWindow* window, const AppHandle& app) {
  auto& gtk = backend(app);
  WindowEntry* entry = nullptr;
  for (auto& e : gtk.windows())
    if (e.window == window) entry = &e;
  // A window the backend does not list, or a null window, means no action.
  if (!entry) return;
  auto edit = [&](const char* command) { webkit_web_view_execute_editing_command(entry->view, command); };
  switch (item) {
    case Predefined::separator: break;
    case Predefined::copy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
    case Predefined::cut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
    case Predefined::paste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
    case Predefined::select_all: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case Predefined::undo: edit(WEBKIT_EDITING_COMMAND_UNDO); break;
    case Predefined::redo: edit(WEBKIT_EDITING_COMMAND_REDO); break;
    case Predefined::minimize: gtk_window_iconify(window); break;
    case Predefined::maximize:
      if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else {
        gtk_window_maximize(window);
      }
      break;
    case Predefined::fullscreen: {
      // The state is read from the GdkWindow. An unrealized window has none, so the action goes
      // full screen.
      auto* gdk = gtk_widget_get_window(GTK_WIDGET(window));
      if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN)) {
        gtk_window_unfullscreen(window);
      } else {
        gtk_window_fullscreen(window);
      }
      break;
    }
    case Predefined::close: gtk_window_close(window); break;
    case Predefined::quit: {
      // Closing changes the list; close what was open when asked.
      std::vector<GtkWindow*> open;
      for (auto& e : gtk.windows()) open.push_back(e.window);
      for (auto* w : open) gtk_window_close(w);
      break;
    }
  }
}

void on_activate(GtkMenuItem* widget, gpointer) {
  auto* b = binding_of(GTK_WIDGET(widget));
  auto node = b ? b->node.lock() : nullptr;
  // The action is ignored if there is no binding or the node is gone.
  if (!node) return;
  // Predefined items run their action and never call a page handler.
  if (node->kind == Kind::predefined) return run_predefined(node->predefined, window_of(GTK_WIDGET(widget)), b->app);
  // GTK has already toggled this widget. Its state is copied into the node and pushed to the
  // node's other widgets, with this handler blocked so that they do not fire again and call the
  // handler twice.
  if (node->kind == Kind::check) {
    node->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget));
    for (auto* other : node->widgets) {
      if (other == GTK_WIDGET(widget)) continue;
      g_signal_handlers_block_by_func(other, reinterpret_cast<gpointer>(on_activate), nullptr);
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(other), node->checked);
      g_signal_handlers_unblock_by_func(other, reinterpret_cast<gpointer>(on_activate), nullptr);
    }
  }
  if (!node->handler) return;
  // The callback gets the node's id. Nothing is called if its webview has gone.
  if (auto* entry = backend(b->app).find(node->handler_webview))
    GtkBackend::run_script(entry->view, events::callback_script(*node->handler, Json(node->id)));
}

GtkAccelGroup* accels_of(GtkWidget* shell) {
  return static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(shell), accels_key));
}

void fill(GtkMenuShell* shell, const Node& node, const AppHandle& app);

// The label part of an item: text, accelerator and, for icon items, the icon.
GtkWidget* item_label(const Node& node) {
  // An accel label displays the accelerator next to the text. Icon items add the image scaled to
  // 16×16, packed before the label.
  auto* label = gtk_accel_label_new(node.text.c_str());
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  if (node.accelerator.key)
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), node.accelerator.key, node.accelerator.mods);
  if (node.kind != Kind::icon) return label;
  auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  if (node.icon) {
    auto pixbuf = to_pixbuf(*node.icon);
    int size = 16;
    auto scaled = Ref<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(pixbuf.get(), size, size, GDK_INTERP_BILINEAR));
    gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(scaled.get()), FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  return box;
}

GtkWidget* build_item(const std::shared_ptr<Node>& node, const AppHandle& app, GtkAccelGroup* accels) {
  // Separators are bound too but get no activate handler; refresh skips them.
  if (node->kind == Kind::predefined && node->predefined == Predefined::separator) {
    auto* sep = gtk_separator_menu_item_new();
    bind(sep, node, app, false);
    return sep;
  }
  GtkWidget* item = node->kind == Kind::check ? gtk_check_menu_item_new() : gtk_menu_item_new();
  gtk_container_add(GTK_CONTAINER(item), item_label(*node));
  gtk_widget_set_sensitive(item, node->enabled);
  if (node->kind == Kind::check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
  // A submenu gets its own GtkMenu, sharing the parent shell's accel group so that nested
  // accelerators register with the window. Submenu items themselves connect no activate handler.
  if (node->kind == Kind::submenu) {
    auto* sub = gtk_menu_new();
    if (accels) {
      gtk_menu_set_accel_group(GTK_MENU(sub), accels);
      g_object_set_data(G_OBJECT(sub), accels_key, accels);
    }
    fill(GTK_MENU_SHELL(sub), *node, app);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
  } else {
    g_signal_connect(item, "activate", G_CALLBACK(on_activate), nullptr);
    // Accelerators are bound only where the shell carries a group, that is, under a menu bar. In a
    // pop-up they are only displayed.
    if (accels && node->accelerator.key)
      gtk_widget_add_accelerator(item, "activate", accels, node->accelerator.key, node->accelerator.mods,
                                 GTK_ACCEL_VISIBLE);
  }
  bind(item, node, app, false);
  return item;
}

void fill(GtkMenuShell* shell, const Node& node, const AppHandle& app) {
  // New widgets start hidden, so the shell is shown after every child is appended.
  for (const auto& child : node.items) gtk_menu_shell_append(shell, build_item(child, app, accels_of(GTK_WIDGET(shell))));
  gtk_widget_show_all(GTK_WIDGET(shell));
}

// The menu shells that show a node's items.
std::vector<GtkMenuShell*> shells_of(const Node& node) {
  // The shells showing a node's children: the node's own shells for a Menu, and the submenu of
  // each menu item showing a Submenu.
  std::vector<GtkMenuShell*> out;
  for (auto* w : node.widgets) {
    if (GTK_IS_MENU_SHELL(w)) {
      out.push_back(GTK_MENU_SHELL(w));
    } else if (GTK_IS_MENU_ITEM(w)) {
      if (auto* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w))) out.push_back(GTK_MENU_SHELL(sub));
    }
  }
  return out;
}

}  // namespace

void rebuild(const Node& node, const AppHandle& app) {
  // Destroying the old children unlinks them from their nodes through their destroy handlers. The
  // shell is then filled again from the current items.
  for (auto* shell : shells_of(node)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* l = children; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(children);
    fill(shell, node, app);
  }
}

// item_label bakes in the text, accelerator and icon, so the label child is replaced rather than
// edited. The checked state is set with on_activate blocked so that it does not count as a choice.
void refresh(Node& node) {
  for (auto* w : node.widgets) {
    if (!GTK_IS_MENU_ITEM(w) || GTK_IS_SEPARATOR_MENU_ITEM(w)) continue;
    gtk_widget_set_sensitive(w, node.enabled);
    if (GTK_IS_CHECK_MENU_ITEM(w)) {
      g_signal_handlers_block_by_func(w, reinterpret_cast<gpointer>(on_activate), nullptr);
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), node.checked);
      g_signal_handlers_unblock_by_func(w, reinterpret_cast<gpointer>(on_activate), nullptr);
    }
    if (auto* old = gtk_bin_get_child(GTK_BIN(w))) gtk_widget_destroy(old);
    auto* label = item_label(node);
    gtk_container_add(GTK_CONTAINER(w), label);
    gtk_widget_show_all(label);
  }
}

// Bound when the item is built, so the menus that show it are rebound and refreshed.
void set_accelerator(Node& n, Accelerator accelerator) {
  for (auto* w : n.widgets) {
    // An item's parent is the shell that carries the window's accel group. The old binding is
    // removed using the node's current accelerator, before it is overwritten at the end.
    auto* accels = GTK_IS_WIDGET(w) ? accels_of(gtk_widget_get_parent(w)) : nullptr;
    if (n.accelerator.key && accels) gtk_widget_remove_accelerator(w, accels, n.accelerator.key, n.accelerator.mods);
    if (accelerator.key && accels)
      gtk_widget_add_accelerator(w, "activate", accels, accelerator.key, accelerator.mods, GTK_ACCEL_VISIBLE);
  }
  n.accelerator = accelerator;
  refresh(n);
}
void set_window_menu(WindowEntry& entry, const std::shared_ptr<Node>& menu, const AppHandle& app) {
  // Any existing bar is destroyed first, so the window shows only the new one.
  GList* children = gtk_container_get_children(GTK_CONTAINER(entry.content));
  for (GList* l = children; l; l = l->next)
    if (GTK_IS_MENU_BAR(l->data)) gtk_widget_destroy(GTK_WIDGET(l->data));
  g_list_free(children);

  // One accel group per window, made on first use and released with the window.
  auto* accels = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(entry.window), accels_key));
  if (!accels) {
    accels = gtk_accel_group_new();
    gtk_window_add_accel_group(entry.window, accels);
    g_object_set_data_full(G_OBJECT(entry.window), accels_key, accels, g_object_unref);
  }
  auto* bar = gtk_menu_bar_new();
  g_object_set_data(G_OBJECT(bar), accels_key, accels);
  // The bar keeps its menu alive.
  bind(bar, menu, app, true);
  fill(GTK_MENU_SHELL(bar), *menu, app);
  gtk_box_pack_start(entry.content, bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
}

void popup(const std::shared_ptr<Node>& node, WindowEntry& entry, const std::optional<std::pair<double, double>>& at,
           const AppHandle& app) {
  // A fresh GtkMenu is made on each call. It has no accel group, so accelerators are shown but not
  // bound.
  auto* menu = gtk_menu_new();
  bind(menu, node, app, true);
  fill(GTK_MENU_SHELL(menu), *node, app);
  gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(entry.window), nullptr);
  // Released once it closes; later, so that the chosen item's activation runs first.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                     g_idle_add(+[](gpointer w) -> gboolean {
                       gtk_widget_destroy(GTK_WIDGET(w));
                       return G_SOURCE_REMOVE;
                     }, shell);
                   }),
                   nullptr);
  auto* gdk = gtk_widget_get_window(GTK_WIDGET(entry.window));
  // `at` is in physical pixels and is divided down to logical pixels. Example: (300, 120) at scale
  // 2 gives a 1×1 rect at (150, 60), with the menu's top-left corner there. With no point, or an
  // unrealized window, the menu opens at the pointer.
  if (at && gdk) {
    int scale = scale_of(GTK_WIDGET(entry.window));
    GdkRectangle rect{static_cast<int>(at->first / scale), static_cast<int>(at->second / scale), 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu), gdk, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  } else {
    gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
  }
}

}  // namespace shell::gtk::menu
