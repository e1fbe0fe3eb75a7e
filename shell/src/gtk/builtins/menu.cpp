// The menu group: menus and their items as resources, shown as a window's menu
// bar or as a pop-up.
//
// Kinds: "Menu" (holds items; shown as a menu bar or pop-up), "Submenu" (an
// item that holds items), "MenuItem", "Check", "Icon" and "Predefined" (one of
// "Separator", "Copy", "Cut", "Paste", "SelectAll", "Undo", "Redo",
// "Minimize", "Maximize", "Fullscreen", "CloseWindow", "Quit", acting on the
// window that shows it).
//
//   new {kind, options?, handler?}    -> {rid, id}
//     options: {id?, text?, enabled?, checked?, accelerator?, icon?: image rid,
//               item?: predefined name, items?: [rid]}
//     handler: a page callback; it gets the item's id when the item is chosen
//   create_default                    -> {rid, id} of a menu with the usual submenus
//   append/prepend {rid, items: [rid]}, insert {rid, items, position}, remove {rid, item} -> null
//   remove_at {rid, position}         -> the removed item {rid, id, kind}, or null
//   items {rid}                       -> [{rid, id, kind}]
//   get {rid, id}                     -> the direct item with that id {rid, id, kind}, or null
//   popup {rid, window?, at?: {x, y}} -> null; `at` in physical pixels of the
//                                        window's inner area, else at the pointer
//   set_as_window_menu {rid, window?} -> null; set_as_app_menu {rid}: every open window
//   text/set_text {text}, is_enabled/set_enabled {enabled}, is_checked/set_checked {checked},
//   set_accelerator {accelerator: "CmdOrCtrl+Shift+Q" | null}, set_icon {icon: rid | null}
// Accelerators work while the menu is a window's menu bar.

#include <algorithm>
#include <array>
#include <memory>

#include "groups.hpp"
#include "image.hpp"

namespace shell::gtk {

namespace {

using builtins::Resource;

enum class Kind { menu, submenu, item, check, icon, predefined };

constexpr std::array<std::pair<Kind, std::string_view>, 6> kind_names{{
    {Kind::menu, "Menu"},
    {Kind::submenu, "Submenu"},
    {Kind::item, "MenuItem"},
    {Kind::check, "Check"},
    {Kind::icon, "Icon"},
    {Kind::predefined, "Predefined"},
}};

enum class Predefined { separator, copy, cut, paste, select_all, undo, redo, minimize, maximize, fullscreen, close, quit };

struct PredefinedInfo {
  Predefined item;
  std::string_view name;
  std::string_view text;
};

constexpr std::array<PredefinedInfo, 12> predefined_items{{
    {Predefined::separator, "Separator", ""},
    {Predefined::copy, "Copy", "Copy"},
    {Predefined::cut, "Cut", "Cut"},
    {Predefined::paste, "Paste", "Paste"},
    {Predefined::select_all, "SelectAll", "Select All"},
    {Predefined::undo, "Undo", "Undo"},
    {Predefined::redo, "Redo", "Redo"},
    {Predefined::minimize, "Minimize", "Minimize"},
    {Predefined::maximize, "Maximize", "Maximize"},
    {Predefined::fullscreen, "Fullscreen", "Toggle Full Screen"},
    {Predefined::close, "CloseWindow", "Close Window"},
    {Predefined::quit, "Quit", "Quit"},
}};

struct Accelerator {
  guint key = 0;
  GdkModifierType mods{};
};

struct Node {
  static constexpr std::string_view resource_name = "menu or menu item";
  Kind kind = Kind::item;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  Accelerator accelerator;
  std::shared_ptr<Image> icon;
  Predefined predefined = Predefined::separator;
  std::vector<std::shared_ptr<Node>> items;  // menu and submenu
  // Who is told when the item is chosen.
  std::string handler_webview;
  std::optional<std::uint64_t> handler;
  ResourceId rid = 0;
  // What shows the node now: menu shells for a menu, menu items for the rest.
  std::vector<GtkWidget*> widgets;
};

bool holds_items(const Node& n) { return n.kind == Kind::menu || n.kind == Kind::submenu; }

std::string_view kind_name(Kind kind) {
  return std::ranges::find(kind_names, kind, &std::pair<Kind, std::string_view>::first)->second;
}

// ---- accelerators ----

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  auto bad = [&] { return std::unexpected("invalid accelerator `" + std::string(text) + "`"); };
  Accelerator out;
  std::string_view rest = text;
  while (true) {
    auto plus = rest.find('+', 1);  // a lone "+" is the key itself
    std::string part(rest.substr(0, plus));
    if (plus == std::string_view::npos) {
      if (part.empty()) return bad();
      if (g_utf8_strlen(part.c_str(), -1) == 1) {
        out.key = gdk_keyval_to_lower(gdk_unicode_to_keyval(g_utf8_get_char(part.c_str())));
      } else {
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> aliases{
            {{"Enter", "Return"}, {"Esc", "Escape"}, {"Space", "space"}, {"Plus", "plus"}, {"Del", "Delete"},
             {"Backspace", "BackSpace"}}};
        for (auto [alias, name] : aliases)
          if (g_ascii_strcasecmp(part.c_str(), std::string(alias).c_str()) == 0) part = name;
        out.key = gdk_keyval_from_name(part.c_str());
      }
      if (out.key == 0 || out.key == GDK_KEY_VoidSymbol) return bad();
      return out;
    }
    auto is = [&](const char* name) { return g_ascii_strcasecmp(part.c_str(), name) == 0; };
    if (is("CmdOrCtrl") || is("CommandOrControl") || is("Ctrl") || is("Control") || is("Cmd") || is("Command")) {
      out.mods = GdkModifierType(out.mods | GDK_CONTROL_MASK);
    } else if (is("Shift")) {
      out.mods = GdkModifierType(out.mods | GDK_SHIFT_MASK);
    } else if (is("Alt") || is("Option")) {
      out.mods = GdkModifierType(out.mods | GDK_MOD1_MASK);
    } else if (is("Super") || is("Meta")) {
      out.mods = GdkModifierType(out.mods | GDK_SUPER_MASK);
    } else {
      return bad();
    }
    rest = rest.substr(plus + 1);
  }
}

// ---- widgets ----

// Ties a widget to its node; released with the widget.
struct Binding {
  std::weak_ptr<Node> node;
  std::shared_ptr<Node> keep;  // for menu bars and pop-ups, which own their menu
  AppHandle app;
};

constexpr const char* binding_key = "shell-menu-binding";
constexpr const char* accels_key = "shell-menu-accels";

Binding* binding_of(GtkWidget* widget) { return static_cast<Binding*>(g_object_get_data(G_OBJECT(widget), binding_key)); }

void bind(GtkWidget* widget, const std::shared_ptr<Node>& node, const AppHandle& app, bool keep) {
  g_object_set_data_full(G_OBJECT(widget), binding_key, new Binding{node, keep ? node : nullptr, app},
                         [](gpointer p) { delete static_cast<Binding*>(p); });
  node->widgets.push_back(widget);
  g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                     if (auto* b = binding_of(w))
                       if (auto n = b->node.lock()) std::erase(n->widgets, w);
                   }),
                   nullptr);
}

// The window a menu widget shows in: up through pop-ups and submenus.
GtkWindow* window_of(GtkWidget* widget) {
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
  if (!node) return;
  if (node->kind == Kind::predefined) return run_predefined(node->predefined, window_of(GTK_WIDGET(widget)), b->app);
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
  if (auto* entry = backend(b->app).find(node->handler_webview))
    GtkBackend::run_script(entry->view, "window.__SHELL_INTERNALS__.runCallback(" + std::to_string(*node->handler) +
                                            ", " + Json(node->id).dump(-1, ' ', false, Json::error_handler_t::replace) +
                                            ")");
}

GtkAccelGroup* accels_of(GtkWidget* shell) {
  return static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(shell), accels_key));
}

void fill(GtkMenuShell* shell, const Node& node, const AppHandle& app);

// The label part of an item: text, accelerator and, for icon items, the icon.
GtkWidget* item_label(const Node& node) {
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
  if (node->kind == Kind::predefined && node->predefined == Predefined::separator) {
    auto* sep = gtk_separator_menu_item_new();
    bind(sep, node, app, false);
    return sep;
  }
  GtkWidget* item = node->kind == Kind::check ? gtk_check_menu_item_new() : gtk_menu_item_new();
  gtk_container_add(GTK_CONTAINER(item), item_label(*node));
  gtk_widget_set_sensitive(item, node->enabled);
  if (node->kind == Kind::check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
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
    if (accels && node->accelerator.key)
      gtk_widget_add_accelerator(item, "activate", accels, node->accelerator.key, node->accelerator.mods,
                                 GTK_ACCEL_VISIBLE);
  }
  bind(item, node, app, false);
  return item;
}

void fill(GtkMenuShell* shell, const Node& node, const AppHandle& app) {
  for (const auto& child : node.items) gtk_menu_shell_append(shell, build_item(child, app, accels_of(GTK_WIDGET(shell))));
  gtk_widget_show_all(GTK_WIDGET(shell));
}

// The menu shells that show a node's items.
std::vector<GtkMenuShell*> shells_of(const Node& node) {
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

// Shows a changed list of items wherever the node is shown.
void rebuild(const Node& node, const AppHandle& app) {
  for (auto* shell : shells_of(node)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* l = children; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(children);
    fill(shell, node, app);
  }
}

// Shows a changed text, state or icon wherever the node is shown.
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

// Moves an item's accelerator: bound when the item is built, so the menus that
// show it are rebound and refreshed.
void set_accelerator(Node& n, Accelerator accelerator) {
  for (auto* w : n.widgets) {
    auto* accels = GTK_IS_WIDGET(w) ? accels_of(gtk_widget_get_parent(w)) : nullptr;
    if (n.accelerator.key && accels) gtk_widget_remove_accelerator(w, accels, n.accelerator.key, n.accelerator.mods);
    if (accelerator.key && accels)
      gtk_widget_add_accelerator(w, "activate", accels, accelerator.key, accelerator.mods, GTK_ACCEL_VISIBLE);
  }
  n.accelerator = accelerator;
  refresh(n);
}

// ---- resources ----

ResourceId rid_of(const AppHandle& app, const std::shared_ptr<Node>& node) {
  // A node that a page closed but a menu still holds comes back under a new id.
  if (!node->rid || resources(app).get<Node>(node->rid) != node) node->rid = resources(app).add(node);
  return node->rid;
}

Json describe(const AppHandle& app, const std::shared_ptr<Node>& node) {
  return {{"rid", rid_of(app, node)}, {"id", node->id}, {"kind", kind_name(node->kind)}};
}

// A node argument that must pass `check` (an error text, or empty when it passes).
template <auto check>
struct Checked {
  std::shared_ptr<Node> node;
  Node* operator->() const { return node.get(); }
  Node& operator*() const { return *node; }

  static std::expected<Checked, std::string> decode(const Invoke& call, std::string_view key,
                                                    std::string_view command) {
    auto found = Resource<Node>::decode(call, key, command);
    if (!found) return std::unexpected(std::move(found.error()));
    if (std::string error = check(*found->value); !error.empty()) return std::unexpected(std::move(error));
    return Checked{std::move(found->value)};
  }
};

std::string a_kind(const Node& n, std::string_view what) { return "a " + std::string(kind_name(n.kind)) + std::string(what); }

// A menu or submenu, which holds items.
using Container = Checked<[](const Node& n) { return holds_items(n) ? std::string() : a_kind(n, " holds no items"); }>;
using MenuNode = Checked<[](const Node& n) { return n.kind == Kind::menu ? std::string() : a_kind(n, " is not a Menu"); }>;

std::string not_menu(const Node& n) {
  return n.kind == Kind::menu ? "a Menu has no text, state or icon of its own" : std::string();
}
// Anything but a menu: what has a text, a state or an icon.
using Item = Checked<not_menu>;
using CheckItem = Checked<[](const Node& n) {
  if (auto error = not_menu(n); !error.empty()) return error;
  return n.kind == Kind::check ? std::string() : std::string("only a Check item has a checked state");
}>;
using IconItem = Checked<[](const Node& n) {
  if (auto error = not_menu(n); !error.empty()) return error;
  return n.kind == Kind::icon ? std::string() : std::string("only an Icon item has an icon");
}>;

bool contains(const Node& tree, const Node& node) {
  if (&tree == &node) return true;
  return std::ranges::any_of(tree.items, [&](const auto& child) { return contains(*child, node); });
}

// Items to put into `container`: item resources, none of them a menu or the
// container itself (nor anything that holds it).
std::expected<std::vector<std::shared_ptr<Node>>, std::string> items_from(const Invoke& call, std::string_view command,
                                                                          const Json& value, const Node& container) {
  if (!value.is_array())
    return std::unexpected(args::invalid(
        "items", command, "invalid type: " + args::describe(value) + ", expected a sequence of resource ids"));
  std::vector<std::shared_ptr<Node>> out;
  for (const auto& id : value) {
    auto node = builtins::resource_by_id<Node>(call.app, id, "menu item");
    if (!node) return std::unexpected(args::invalid("items", command, node.error()));
    if ((*node)->kind == Kind::menu) return std::unexpected("a Menu cannot be an item of another menu");
    if (contains(**node, container)) return std::unexpected("a menu cannot hold itself");
    out.push_back(*std::move(node));
  }
  return out;
}

Result insert_items(const Invoke& call, std::string_view command, Node& container, const Json& value,
                    std::optional<std::size_t> position) {
  auto items = items_from(call, command, value, container);
  if (!items) return std::unexpected(items.error());
  auto& list = container.items;
  std::size_t at = position ? std::min(*position, list.size()) : list.size();
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), items->begin(), items->end());
  rebuild(container, call.app);
  return nullptr;
}

std::expected<std::shared_ptr<Node>, std::string> make_node(const Invoke& call, Kind kind, const Json& options) {
  constexpr std::string_view command = "new";
  auto node = std::make_shared<Node>();
  node->kind = kind;
  auto id = args::optional<std::string>(options, "id", command);
  if (!id) return std::unexpected(id.error());
  auto text = args::optional<std::string>(options, "text", command);
  if (!text) return std::unexpected(text.error());
  auto enabled = args::optional<bool>(options, "enabled", command);
  if (!enabled) return std::unexpected(enabled.error());
  auto checked = args::optional<bool>(options, "checked", command);
  if (!checked) return std::unexpected(checked.error());
  auto accelerator = args::optional<std::string>(options, "accelerator", command);
  if (!accelerator) return std::unexpected(accelerator.error());
  if (kind == Kind::predefined) {
    auto item = args::optional<std::string>(options, "item", command);
    if (!item) return std::unexpected(item.error());
    auto name = item->value_or("Separator");
    auto found = std::ranges::find(predefined_items, name, &PredefinedInfo::name);
    if (found == predefined_items.end()) return std::unexpected("unknown predefined menu item `" + name + "`");
    node->predefined = found->item;
    node->text = found->text;
  }
  if (*text) node->text = **text;
  node->enabled = enabled->value_or(true);
  node->checked = checked->value_or(false);
  if (*accelerator) {
    auto parsed = parse_accelerator(**accelerator);
    if (!parsed) return std::unexpected(parsed.error());
    node->accelerator = *parsed;
  }
  if (kind == Kind::icon && options.is_object() && options.contains("icon") && !options["icon"].is_null()) {
    auto icon = builtins::resource_by_id<Image>(call.app, options["icon"], "image");
    if (!icon) return std::unexpected(icon.error());
    node->icon = *std::move(icon);
  }
  if (holds_items(*node) && options.is_object() && options.contains("items")) {
    auto items = items_from(call, command, options["items"], *node);
    if (!items) return std::unexpected(items.error());
    node->items = *std::move(items);
  }
  auto handler = args::optional<std::uint64_t>(call.args, "handler", command);
  if (!handler) return std::unexpected(handler.error());
  node->handler = *handler;
  node->handler_webview = call.webview;
  node->rid = resources(call.app).add(node);
  node->id = id->value_or(std::to_string(node->rid));
  return node;
}

std::shared_ptr<Node> item(const Invoke& call, Kind kind, std::string text,
                           Predefined predefined = Predefined::separator) {
  auto node = std::make_shared<Node>();
  node->kind = kind;
  node->text = std::move(text);
  node->predefined = predefined;
  node->handler_webview = call.webview;
  node->rid = resources(call.app).add(node);
  node->id = std::to_string(node->rid);
  return node;
}

std::shared_ptr<Node> predefined(const Invoke& call, Predefined which) {
  auto found = std::ranges::find(predefined_items, which, &PredefinedInfo::item);
  return item(call, Kind::predefined, std::string(found->text), which);
}

std::shared_ptr<Node> submenu(const Invoke& call, std::string text, std::initializer_list<Predefined> items) {
  auto node = item(call, Kind::submenu, std::move(text));
  for (auto p : items) node->items.push_back(predefined(call, p));
  return node;
}

// Shows `menu` as the menu bar of a window, in place of the one it had.
void set_window_menu(WindowEntry& entry, const std::shared_ptr<Node>& menu, const AppHandle& app) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(entry.content));
  for (GList* l = children; l; l = l->next)
    if (GTK_IS_MENU_BAR(l->data)) gtk_widget_destroy(GTK_WIDGET(l->data));
  g_list_free(children);

  auto* accels = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(entry.window), accels_key));
  if (!accels) {
    accels = gtk_accel_group_new();
    gtk_window_add_accel_group(entry.window, accels);
    g_object_set_data_full(G_OBJECT(entry.window), accels_key, accels, g_object_unref);
  }
  auto* bar = gtk_menu_bar_new();
  g_object_set_data(G_OBJECT(bar), accels_key, accels);
  bind(bar, menu, app, true);
  fill(GTK_MENU_SHELL(bar), *menu, app);
  gtk_box_pack_start(entry.content, bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
}

void popup(Node& container, WindowEntry& entry, const std::optional<std::pair<double, double>>& at,
           const AppHandle& app, const std::shared_ptr<Node>& node) {
  auto* menu = gtk_menu_new();
  bind(menu, node, app, true);
  fill(GTK_MENU_SHELL(menu), container, app);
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
  if (at && gdk) {
    int scale = scale_of(GTK_WIDGET(entry.window));
    GdkRectangle rect{static_cast<int>(at->first / scale), static_cast<int>(at->second / scale), 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu), gdk, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  } else {
    gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
  }
}

}  // namespace

Plugin menu_group() {
  constexpr auto rid = arg<Container>("rid");
  constexpr auto items = arg<Json>("items");
  auto main = Thread::main;
  using Call = Invoke&;
  auto no_nsapp = [](std::string_view name) {
    return command(name, Thread::main, [name](Call) -> Result {
      return std::unexpected(std::string(name) + " is only available on macOS");
    });
  };
  return commands_plugin(
      "menu",
      {
          command("new", main,
                  [](Call call, std::string kind_text) -> Result {
                    auto kind = std::ranges::find(kind_names, kind_text, &std::pair<Kind, std::string_view>::second);
                    if (kind == kind_names.end())
                      return std::unexpected(args::invalid("kind", "new", "unknown menu kind `" + kind_text + "`"));
                    auto options = call.args.value("options", Json::object());
                    if (!options.is_object() && !options.is_null())
                      return std::unexpected(args::invalid(
                          "options", "new", "invalid type: " + args::describe(options) + ", expected a map"));
                    auto node = make_node(call, kind->first, options);
                    if (!node) return std::unexpected(node.error());
                    return Json{{"rid", (*node)->rid}, {"id", (*node)->id}};
                  },
                  arg<std::string>("kind")),
          command("create_default", main,
                  [](Call call) {
                    auto menu = item(call, Kind::menu, "");
                    using P = Predefined;
                    menu->items = {
                        submenu(call, "File", {P::close, P::quit}),
                        submenu(call, "Edit", {P::undo, P::redo, P::separator, P::cut, P::copy, P::paste, P::select_all}),
                        submenu(call, "View", {P::fullscreen}),
                        submenu(call, "Window", {P::minimize, P::maximize, P::separator, P::close})};
                    return Json{{"rid", menu->rid}, {"id", menu->id}};
                  }),
          command("append", main,
                  [](Call call, Container c, Json list) { return insert_items(call, "append", *c, list, std::nullopt); },
                  rid, items),
          command("prepend", main,
                  [](Call call, Container c, Json list) { return insert_items(call, "prepend", *c, list, 0); }, rid,
                  items),
          command("insert", main,
                  [](Call call, std::uint64_t position, Container c, Json list) {
                    return insert_items(call, "insert", *c, list, static_cast<std::size_t>(position));
                  },
                  arg<std::uint64_t>("position"), rid, items),
          command("remove", main,
                  [](Call call, Container c, Resource<Node> item) -> Result {
                    auto& list = c->items;
                    auto it = std::ranges::find(list, item.value);
                    if (it == list.end()) return std::unexpected("the item is not in this menu");
                    list.erase(it);
                    rebuild(*c, call.app);
                    return nullptr;
                  },
                  rid, arg<Resource<Node>>("item")),
          command("remove_at", main,
                  [](Call call, Container c, std::uint64_t position) -> Json {
                    auto& list = c->items;
                    if (position >= list.size()) return nullptr;
                    auto removed = list[position];
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
                    rebuild(*c, call.app);
                    return describe(call.app, removed);
                  },
                  rid, arg<std::uint64_t>("position")),
          command("items", main,
                  [](Call call, Container c) {
                    Json out = Json::array();
                    for (const auto& child : c->items) out.push_back(describe(call.app, child));
                    return out;
                  },
                  rid),
          command("get", main,
                  [](Call call, Container c, std::string id) -> Json {
                    for (const auto& child : c->items)
                      if (child->id == id) return describe(call.app, child);
                    return nullptr;
                  },
                  rid, arg<std::string>("id")),
          command("popup", main,
                  [](Call call, Container c, TargetWindow window, std::optional<Json> at) -> Result {
                    std::optional<std::pair<double, double>> point;
                    if (at && gtk_widget_get_window(GTK_WIDGET(window->window))) {
                      auto x = args::required<double>(*at, "x", "popup");
                      if (!x) return std::unexpected(x.error());
                      auto y = args::required<double>(*at, "y", "popup");
                      if (!y) return std::unexpected(y.error());
                      point.emplace(*x, *y);
                    }
                    popup(*c, *window.entry, point, call.app, c.node);
                    return nullptr;
                  },
                  rid, arg<TargetWindow>("window"), arg<std::optional<Json>>("at")),
          command("set_as_window_menu", main,
                  [](Call call, MenuNode menu, TargetWindow window) {
                    set_window_menu(*window.entry, menu.node, call.app);
                    return nullptr;
                  },
                  arg<MenuNode>("rid"), arg<TargetWindow>("window")),
          // GTK has no menu of the application as a whole: every open window shows it.
          command("set_as_app_menu", main,
                  [](Call call, MenuNode menu) {
                    for (auto& entry : backend(call.app).windows()) set_window_menu(entry, menu.node, call.app);
                    return nullptr;
                  },
                  arg<MenuNode>("rid")),
          no_nsapp("set_as_windows_menu_for_nsapp"),
          no_nsapp("set_as_help_menu_for_nsapp"),

          command("text", main, [](Call, Item n) { return n->text; }, arg<Item>("rid")),
          command("set_text", main,
                  [](Call, Item n, std::string text) {
                    n->text = std::move(text);
                    refresh(*n);
                    return nullptr;
                  },
                  arg<Item>("rid"), arg<std::string>("text")),
          command("is_enabled", main, [](Call, Item n) { return n->enabled; }, arg<Item>("rid")),
          command("set_enabled", main,
                  [](Call, Item n, bool enabled) {
                    n->enabled = enabled;
                    refresh(*n);
                    return nullptr;
                  },
                  arg<Item>("rid"), arg<bool>("enabled")),
          command("is_checked", main, [](Call, CheckItem n) { return n->checked; }, arg<CheckItem>("rid")),
          command("set_checked", main,
                  [](Call, CheckItem n, bool checked) {
                    n->checked = checked;
                    refresh(*n);
                    return nullptr;
                  },
                  arg<CheckItem>("rid"), arg<bool>("checked")),
          command("set_accelerator", main,
                  [](Call, Item n, std::optional<std::string> text) -> Result {
                    Accelerator accelerator;
                    if (text) {
                      auto parsed = parse_accelerator(*text);
                      if (!parsed) return std::unexpected(parsed.error());
                      accelerator = *parsed;
                    }
                    set_accelerator(*n, accelerator);
                    return nullptr;
                  },
                  arg<Item>("rid"), arg<std::optional<std::string>>("accelerator")),
          command("set_icon", main,
                  [](Call call, IconItem n, std::optional<Json> icon) -> Result {
                    if (icon) {
                      auto image = builtins::resource_by_id<Image>(call.app, *icon, "image");
                      if (!image) return std::unexpected(image.error());
                      n->icon = *std::move(image);
                    } else {
                      n->icon = nullptr;
                    }
                    refresh(*n);
                    return nullptr;
                  },
                  arg<IconItem>("rid"), arg<std::optional<Json>>("icon")),
      });
}

}  // namespace shell::gtk
