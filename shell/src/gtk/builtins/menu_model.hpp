#pragma once

// The menu group's model: menus and their items as pages hold them by
// resource id, and the arguments that name them. menu_view.hpp shows them with
// GTK widgets; menu.cpp has the page commands.

#include <gtk/gtk.h>

#include <array>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builtins/group.hpp"
#include "image.hpp"

namespace shell::gtk::menu {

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

inline bool holds_items(const Node& n) { return n.kind == Kind::menu || n.kind == Kind::submenu; }

std::string_view kind_name(Kind kind);

// "CmdOrCtrl+Shift+Q" and the like.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

// The node's resource id; a node that a page closed but a menu still holds
// comes back under a new one.
ResourceId rid_of(const AppHandle& app, const std::shared_ptr<Node>& node);
// {rid, id, kind}
Json describe(const AppHandle& app, const std::shared_ptr<Node>& node);

// A node argument that must pass `check` (an error text, or empty when it passes).
template <auto check>
using Checked = builtins::Resource<Node, check>;

inline std::string a_kind(const Node& n, std::string_view what) { return "a " + std::string(kind_name(n.kind)) + std::string(what); }

// A menu or submenu, which holds items.
using Container = Checked<[](const Node& n) { return holds_items(n) ? std::string() : a_kind(n, " holds no items"); }>;
using MenuNode = Checked<[](const Node& n) { return n.kind == Kind::menu ? std::string() : a_kind(n, " is not a Menu"); }>;

inline std::string not_menu(const Node& n) {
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

// Items to put into `container`: item resources, none of them a menu or the
// container itself (nor anything that holds it).
std::expected<std::vector<std::shared_ptr<Node>>, std::string> items_from(const Invoke& call, std::string_view command,
                                                                          const Json& value, const Node& container);

// A node as the command "new" makes it from its options.
std::expected<std::shared_ptr<Node>, std::string> make_node(const Invoke& call, Kind kind, const Json& options);

// A menu with the usual submenus.
std::shared_ptr<Node> default_menu(const Invoke& call);

}  // namespace shell::gtk::menu
