/*
 * Builds and checks the menu model: the nodes that pages make with "new" or create_default, the
 * item lists they insert, and accelerator text. Every node made here is registered as a resource
 * as soon as its options pass, and its id defaults to the decimal text of its resource id.
 * items_from keeps the tree shaped correctly: no Menu is ever a child, and no container ever holds
 * itself. rid_of and describe answer nodes back to pages, re-registering a node whose resource was
 * closed while a menu still held it.
 */
#include "menu_model.hpp"

#include <algorithm>

namespace shell::gtk::menu {

std::string_view kind_name(Kind kind) {
  // kind_names has an entry for each of the six kinds, so the find always hits.
  return std::ranges::find(kind_names, kind, &std::pair<Kind, std::string_view>::first)->second;
}

// Each part before the last is a modifier and the last part is the key, with names compared
// case-insensitively. Example: "CmdOrCtrl+Shift+Q" sets Control, then Shift, then the single
// character "Q" maps to its keyval lowered to 'q'.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  auto bad = [&] { return std::unexpected("invalid accelerator `" + std::string(text) + "`"); };
  Accelerator out;
  std::string_view rest = text;
  while (true) {
    // Searching from index 1 lets a part begin with '+'. For "Ctrl++", the rest after "Ctrl" is
    // "+", no further '+' is found, so "+" is the key.
    auto plus = rest.find('+', 1);  // a lone "+" is the key itself
    std::string part(rest.substr(0, plus));
    if (plus == std::string_view::npos) {
      if (part.empty()) return bad();
      // A single UTF-8 character maps through its Unicode keyval, lowered so that "Q" and "q" name
      // the same key; Shift is given as its own part.
      if (g_utf8_strlen(part.c_str(), -1) == 1) {
        out.key = gdk_keyval_to_lower(gdk_unicode_to_keyval(g_utf8_get_char(part.c_str())));
      } else {
        // Longer names are mapped through these aliases to GDK keyval names, for example "esc"
        // becomes "Escape". Other names, such as "F5", go to gdk_keyval_from_name as written.
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> aliases{
            {{"Enter", "Return"}, {"Esc", "Escape"}, {"Space", "space"}, {"Plus", "plus"}, {"Del", "Delete"},
             {"Backspace", "BackSpace"}}};
        for (auto [alias, name] : aliases)
          if (g_ascii_strcasecmp(part.c_str(), std::string(alias).c_str()) == 0) part = name;
        out.key = gdk_keyval_from_name(part.c_str());
      }
      // Either lookup failing gives 0 or VoidSymbol, and that is an error.
      if (out.key == 0 || out.key == GDK_KEY_VoidSymbol) return bad();
      return out;
    }
    auto is = [&](const char* name) { return g_ascii_strcasecmp(part.c_str(), name) == 0; };
    // Every command and control spelling, Cmd and Command included, sets the Control mask.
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
    // A trailing '+' fails on the next pass. For "Ctrl+", the rest becomes empty, no '+' is found,
    // and the empty part is rejected.
    rest = rest.substr(plus + 1);
  }
}

ResourceId rid_of(const AppHandle& app, const std::shared_ptr<Node>& node) {
  // The node is re-registered when it has no id yet, or when the registry holds something else
  // under that id (for example, after a page closed it). The node's rid then changes.
  if (!node->rid || resources(app).get<Node>(node->rid) != node) node->rid = resources(app).add(node);
  return node->rid;
}

Json describe(const AppHandle& app, const std::shared_ptr<Node>& node) {
  return {{"rid", rid_of(app, node)}, {"id", node->id}, {"kind", kind_name(node->kind)}};
}

namespace {

// Identity search, depth first. Example: inserting submenu A into its own child B fails, because
// contains(A, B) is true.
bool contains(const Node& tree, const Node& node) {
  if (&tree == &node) return true;
  return std::ranges::any_of(tree.items, [&](const auto& child) { return contains(*child, node); });
}

}  // namespace

std::expected<std::vector<std::shared_ptr<Node>>, std::string> items_from(const Invoke& call, std::string_view command,
                                                                          const Json& value, const Node& container) {
  // All or nothing: every id is checked before the caller changes any list.
  if (!value.is_array())
    return std::unexpected(args::invalid(
        "items", command, "invalid type: " + args::describe(value) + ", expected a sequence of resource ids"));
  std::vector<std::shared_ptr<Node>> out;
  for (const auto& id : value) {
    auto node = builtins::resource_by_id<Node>(call.app, id, "menu item");
    if (!node) return std::unexpected(args::invalid("items", command, node.error()));
    // A Menu is only ever a root, shown as a menu bar or a pop-up.
    if ((*node)->kind == Kind::menu) return std::unexpected("a Menu cannot be an item of another menu");
    if (contains(**node, container)) return std::unexpected("a menu cannot hold itself");
    out.push_back(*std::move(node));
  }
  return out;
}

// The node is registered only after every option has passed, so a failed option leaves no resource
// behind.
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
    // A Predefined node with no "item" is a Separator.
    auto name = item->value_or("Separator");
    auto found = std::ranges::find(predefined_items, name, &PredefinedInfo::name);
    if (found == predefined_items.end()) return std::unexpected("unknown predefined menu item `" + name + "`");
    node->predefined = found->item;
    node->text = found->text;
  }
  // An explicit text overrides the predefined default; for example, Copy with text "Copy
  // selection".
  if (*text) node->text = **text;
  node->enabled = enabled->value_or(true);
  node->checked = checked->value_or(false);
  if (*accelerator) {
    auto parsed = parse_accelerator(**accelerator);
    if (!parsed) return std::unexpected(parsed.error());
    node->accelerator = *parsed;
  }
  // Only Icon nodes read "icon", and a null icon is the same as none.
  if (kind == Kind::icon && options.is_object() && options.contains("icon") && !options["icon"].is_null()) {
    auto icon = builtins::resource_by_id<Image>(call.app, options["icon"], "image");
    if (!icon) return std::unexpected(icon.error());
    node->icon = *std::move(icon);
  }
  // The node is new and held by nothing, so here items_from can only reject bad ids and Menus.
  if (holds_items(*node) && options.is_object() && options.contains("items")) {
    auto items = items_from(call, command, options["items"], *node);
    if (!items) return std::unexpected(items.error());
    node->items = *std::move(items);
  }
  // The handler comes from the call's arguments, not from options. The calling webview is recorded
  // so that activation runs the callback there.
  auto handler = args::optional<std::uint64_t>(call.args, "handler", command);
  if (!handler) return std::unexpected(handler.error());
  node->handler = *handler;
  node->handler_webview = call.webview;
  node->rid = resources(call.app).add(node);
  // Example: a node registered as rid 7 with no "id" gets the id "7".
  node->id = id->value_or(std::to_string(node->rid));
  return node;
}

namespace {

// Default-menu nodes get no handler, keep the default state, and take their id from their rid.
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
  // predefined_items lists all twelve Predefined values, so the find always hits.
  auto found = std::ranges::find(predefined_items, which, &PredefinedInfo::item);
  return item(call, Kind::predefined, std::string(found->text), which);
}

std::shared_ptr<Node> submenu(const Invoke& call, std::string text, std::initializer_list<Predefined> items) {
  auto node = item(call, Kind::submenu, std::move(text));
  for (auto p : items) node->items.push_back(predefined(call, p));
  return node;
}

}  // namespace

// Every submenu and item is registered separately, so pages can address each one by rid.
std::shared_ptr<Node> default_menu(const Invoke& call) {
  auto menu = item(call, Kind::menu, "");
  using P = Predefined;
  menu->items = {submenu(call, "File", {P::close, P::quit}),
                 submenu(call, "Edit", {P::undo, P::redo, P::separator, P::cut, P::copy, P::paste, P::select_all}),
                 submenu(call, "View", {P::fullscreen}),
                 submenu(call, "Window", {P::minimize, P::maximize, P::separator, P::close})};
  return menu;
}

}  // namespace shell::gtk::menu
