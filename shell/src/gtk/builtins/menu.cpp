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
#include <type_traits>
#include <utility>

#include "groups.hpp"
#include "menu_model.hpp"
#include "menu_view.hpp"

namespace shell::gtk {

namespace {

using builtins::Resource;
using namespace menu;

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

// set_text, set_enabled, set_checked: one field of a node of kind N, shown at once.
template <class N, auto field>
Command set_field(std::string_view name, std::string_view key) {
  using Value = std::remove_cvref_t<decltype(std::declval<Node&>().*field)>;
  return command(
      name, Thread::main,
      [](Invoke&, N n, Value value) {
        (*n).*field = std::move(value);
        refresh(*n);
        return nullptr;
      },
      arg<N>("rid"), arg<Value>(key));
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
                    auto menu = default_menu(call);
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
                    popup(c.value, *window.entry, point, call.app);
                    return nullptr;
                  },
                  rid, arg<TargetWindow>("window"), arg<std::optional<Json>>("at")),
          command("set_as_window_menu", main,
                  [](Call call, MenuNode menu, TargetWindow window) {
                    set_window_menu(*window.entry, menu.value, call.app);
                    return nullptr;
                  },
                  arg<MenuNode>("rid"), arg<TargetWindow>("window")),
          // GTK has no menu of the application as a whole: every open window shows it.
          command("set_as_app_menu", main,
                  [](Call call, MenuNode menu) {
                    for (auto& entry : backend(call.app).windows()) set_window_menu(entry, menu.value, call.app);
                    return nullptr;
                  },
                  arg<MenuNode>("rid")),
          no_nsapp("set_as_windows_menu_for_nsapp"),
          no_nsapp("set_as_help_menu_for_nsapp"),

          command("text", main, [](Call, Item n) { return n->text; }, arg<Item>("rid")),
          set_field<Item, &Node::text>("set_text", "text"),
          command("is_enabled", main, [](Call, Item n) { return n->enabled; }, arg<Item>("rid")),
          set_field<Item, &Node::enabled>("set_enabled", "enabled"),
          command("is_checked", main, [](Call, CheckItem n) { return n->checked; }, arg<CheckItem>("rid")),
          set_field<CheckItem, &Node::checked>("set_checked", "checked"),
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
