/*
 * Builds the thirteen command-group manifests from constant tables. Each ManifestTable row names a
 * group, its commands and its default bundle's members. build_manifest turns each command into an
 * allow- and a deny- permission by the naming rule and copies the members into a bundle named
 * "default". build_manifests then keys every manifest by its row's key. Bundle members are
 * identifiers inside their own manifest, except core's, which name other groups' default bundles
 * by full key.
 */
#include <span>

#include "config/permissions.hpp"

namespace vardello {
namespace {

// Each manifest as its commands (in stored order) and its default bundle's
// members; the permissions follow from the commands by the naming rule.
constexpr std::string_view autostart_commands[] = {
    "disable", "enable", "is_enabled",
};
// Each member is a command's allow- identifier, such as is_enabled giving allow-is-enabled, and
// the bundle covers all three commands.
constexpr std::string_view autostart_default[] = {
    "allow-enable", "allow-disable", "allow-is-enabled",
};

// The core group has no commands and so no permissions of its own; its bundle only names the nine
// other core groups' "default" bundles by full key.
constexpr std::string_view core_default[] = {
    "core:path:default", "core:event:default", "core:window:default", "core:webview:default",
    "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
    "core:tray:default",
};

constexpr std::string_view core_app_commands[] = {
    "app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
    "identifier", "name", "register_listener", "remove_data_store", "remove_listener",
    "set_app_theme", "set_dock_visibility", "shell_version", "version",
};
// Seven of the fourteen commands. The other seven, such as app_hide and set_app_theme, are in the
// manifest but outside the bundle.
constexpr std::string_view core_app_default[] = {
    "allow-version", "allow-name", "allow-shell-version", "allow-identifier", "allow-bundle-type",
    "allow-register-listener", "allow-remove-listener",
};

constexpr std::string_view core_event_commands[] = {
    "emit", "emit_to", "listen", "unlisten",
};
// Covers all four event commands.
constexpr std::string_view core_event_default[] = {
    "allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to",
};

constexpr std::string_view core_image_commands[] = {
    "from_bytes", "from_path", "new", "rgba", "size",
};
// Covers all five image commands.
constexpr std::string_view core_image_default[] = {
    "allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size",
};

constexpr std::string_view core_menu_commands[] = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
    "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
    "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
    "set_checked", "set_enabled", "set_icon", "set_text", "text",
};
// Covers all twenty-two menu commands, including the two ending in _nsapp.
constexpr std::string_view core_menu_default[] = {
    "allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove", "allow-remove-at",
    "allow-items", "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu",
    "allow-set-as-window-menu", "allow-text", "allow-set-text", "allow-is-enabled",
    "allow-set-enabled", "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp", "allow-is-checked", "allow-set-checked", "allow-set-icon",
};

constexpr std::string_view core_path_commands[] = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
    "resolve_directory",
};
// Covers all eight path commands.
constexpr std::string_view core_path_default[] = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname",
    "allow-extname", "allow-basename", "allow-is-absolute",
};

constexpr std::string_view core_resources_commands[] = {
    "close",
};
// The one resources command is close, which core:window also lists; the two live in different
// manifests and so stay apart.
constexpr std::string_view core_resources_default[] = {
    "allow-close",
};

constexpr std::string_view core_tray_commands[] = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
    "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible",
};
// Covers all eleven tray commands.
constexpr std::string_view core_tray_default[] = {
    "allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
    "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
    "allow-set-icon-as-template", "allow-set-show-menu-on-left-click",
};

constexpr std::string_view core_webview_commands[] = {
    "clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
    "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
    "set_webview_background_color", "set_webview_focus", "set_webview_position", "set_webview_size",
    "set_webview_zoom", "webview_close", "webview_hide", "webview_position", "webview_show",
    "webview_size",
};
// Four of eighteen: the position and size readers, the webview list and the devtools toggle.
// Creating, moving or closing webviews stays outside the bundle.
constexpr std::string_view core_webview_default[] = {
    "allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
    "allow-internal-toggle-devtools",
};

constexpr std::string_view core_window_commands[] = {
    "available_monitors", "center", "close", "create", "current_monitor", "cursor_position",
    "destroy", "get_all_windows", "hide", "inner_position", "inner_size",
    "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
    "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
    "is_minimized", "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point",
    "outer_position", "outer_size", "primary_monitor", "request_user_attention", "scale_factor",
    "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count",
    "set_badge_label", "set_closable", "set_content_protected", "set_cursor_grab",
    "set_cursor_icon", "set_cursor_position", "set_cursor_visible", "set_decorations",
    "set_effects", "set_enabled", "set_focus", "set_focusable", "set_fullscreen", "set_icon",
    "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size",
    "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable",
    "set_shadow", "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar",
    "set_theme", "set_title", "set_title_bar_style", "set_visible_on_all_workspaces", "show",
    "start_dragging", "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize",
    "unminimize",
};
// Twenty-six members, nearly all readers (is_*, sizes, positions, monitors, title, theme), plus
// internal-toggle-maximize. Commands that change the window, such as maximize or close, are not
// here; grants.cpp names them one by one, and set_title is in neither place.
constexpr std::string_view core_window_default[] = {
    "allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
    "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized",
    "allow-is-maximized", "allow-is-focused", "allow-is-decorated", "allow-is-resizable",
    "allow-is-maximizable", "allow-is-minimizable", "allow-is-closable", "allow-is-visible",
    "allow-is-enabled", "allow-title", "allow-current-monitor", "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors", "allow-cursor-position", "allow-theme",
    "allow-is-always-on-top", "allow-internal-toggle-maximize",
};

constexpr std::string_view dialog_commands[] = {
    "ask", "confirm", "message", "open", "save",
};
// Covers all five dialog commands.
constexpr std::string_view dialog_default[] = {
    "allow-ask", "allow-confirm", "allow-message", "allow-save", "allow-open",
};

constexpr std::string_view store_commands[] = {
    "clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload",
    "reset", "save", "set", "values",
};
// Covers all fourteen store commands.
constexpr std::string_view store_default[] = {
    "allow-load", "allow-get-store", "allow-set", "allow-get", "allow-has", "allow-delete",
    "allow-clear", "allow-reset", "allow-keys", "allow-values", "allow-entries", "allow-length",
    "allow-reload", "allow-save",
};

// One row of manifest_tables; the spans view the constant arrays above, which live for the whole
// program.
struct ManifestTable {
  std::string_view key;
  std::span<const std::string_view> commands;
  std::span<const std::string_view> default_members;
};

// Thirteen rows, one per group. core passes {}, so its manifest gets no permissions, only its
// bundle.
constexpr ManifestTable manifest_tables[] = {
    {"autostart", autostart_commands, autostart_default},
    {"core", {}, core_default},
    {"core:app", core_app_commands, core_app_default},
    {"core:event", core_event_commands, core_event_default},
    {"core:image", core_image_commands, core_image_default},
    {"core:menu", core_menu_commands, core_menu_default},
    {"core:path", core_path_commands, core_path_default},
    {"core:resources", core_resources_commands, core_resources_default},
    {"core:tray", core_tray_commands, core_tray_default},
    {"core:webview", core_webview_commands, core_webview_default},
    {"core:window", core_window_commands, core_window_default},
    {"dialog", dialog_commands, dialog_default},
    {"store", store_commands, store_default},
};

// "allow-" or "deny-" and the command with dashes for underscores.
std::string identifier(std::string_view prefix, std::string_view command) {
  // For ("deny-", "set_always_on_top") the loop gives "deny-set-always-on-top"; dashes already in
  // the command are kept.
  std::string id(prefix);
  for (char c : command) id += c == '_' ? '-' : c;
  return id;
}

// Only the identifier is set here; build_manifest adds the allowed or denied command.
shell::acl::Permission permission(std::string identifier) {
  shell::acl::Permission permission;
  permission.identifier = std::move(identifier);
  return permission;
}

// Each permission names exactly one command, so dialog's five commands give ten permissions:
// allow-ask, deny-ask and so on.
shell::acl::Manifest build_manifest(const ManifestTable& table) {
  shell::acl::Manifest manifest;
  for (auto command : table.commands) {
    auto allow = permission(identifier("allow-", command));
    allow.allowed_commands.emplace_back(command);
    auto deny = permission(identifier("deny-", command));
    deny.denied_commands.emplace_back(command);
    manifest.permissions.emplace(allow.identifier, std::move(allow));
    manifest.permissions.emplace(deny.identifier, std::move(deny));
  }
  // The bundle's name is "default", which is the name core's members and grants.cpp's names such
  // as core:window:default refer to.
  manifest.default_bundle = shell::acl::PermissionBundle{
      "default", "", {table.default_members.begin(), table.default_members.end()}};
  return manifest;
}

}  // namespace

// One entry per row, keyed as in the table.
shell::acl::Manifests build_manifests() {
  shell::acl::Manifests manifests;
  for (const auto& table : manifest_tables) manifests.emplace(table.key, build_manifest(table));
  return manifests;
}

}  // namespace vardello
