#include "config/permissions.hpp"

namespace vardello {
namespace {

// The grant rule: window "main", local pages and the remote origin, these
// permissions in this order, and the program's own commands once each.
constexpr std::string_view granted_window = "main";

// Entries may overlap: core:window:default's bundle already holds allow-is-fullscreen. Each route
// to a command appends one more pair, so overlap lengthens a key's list and never fails.
constexpr std::string_view granted_permissions[] = {
    "core:default",
    "core:window:default",
    "core:window:allow-is-fullscreen",
    "core:window:allow-is-maximized",
    "core:window:allow-close",
    "core:window:allow-hide",
    "core:window:allow-maximize",
    "core:window:allow-minimize",
    "core:window:allow-set-focus",
    "core:window:allow-set-fullscreen",
    "core:window:allow-show",
    "core:window:allow-start-dragging",
    "core:window:allow-toggle-maximize",
    "core:window:allow-unmaximize",
    "core:window:allow-unminimize",
    "store:default",
    "dialog:default",
    "autostart:default",
};

// These are plain names, not passed through command_key, and each gets one pair.
constexpr std::string_view own_commands[] = {
    "clear_alarm_sound", "get_alarm_interval", "get_alarm_sound",    "open_manual",
    "pick_alarm_sound",  "play_alarm",         "set_alarm_interval", "stop_alarm",
};

using shell::acl::ResolvedGrant;

// Every grant parses its own patterns: nothing is shared between grants.
std::expected<ResolvedGrant, std::string> window_grant(shell::acl::ExecutionContext context) {
  // "main" is parsed afresh for every grant.
  auto window = shell::acl::parse_glob(granted_window);
  if (!window)
    return std::unexpected("window pattern \"" + std::string(granted_window) + "\": " + window.error());
  ResolvedGrant grant;
  grant.context = std::move(context);
  grant.windows.push_back(std::move(*window));
  return grant;
}

// One grant for local pages, then one for remote pages, at the end of the command's list.
std::expected<void, std::string> grant_pair(shell::acl::CommandGrants& allowed, std::string key,
                                            const std::string& remote_pattern) {
  auto local = window_grant(shell::acl::LocalContext{});
  if (!local) return std::unexpected(local.error());
  auto url = shell::acl::parse_url_pattern(remote_pattern);
  if (!url) return std::unexpected("remote URL pattern \"" + remote_pattern + "\": " + url.error());
  auto remote = window_grant(shell::acl::RemoteContext{std::move(*url)});
  if (!remote) return std::unexpected(remote.error());
  // operator[] makes an empty list for a new key, and later pairs are appended after earlier ones.
  auto& list = allowed[std::move(key)];
  list.push_back(std::move(*local));
  list.push_back(std::move(*remote));
  return {};
}

}  // namespace

std::expected<shell::acl::PermissionSet, std::string> build_permission_set(std::string_view remote_origin) {
  auto manifests = build_manifests();
  const std::string remote_pattern = std::string(remote_origin) + "/*";
  shell::acl::Grants grants;

  for (auto name : granted_permissions) {
    auto permissions = shell::acl::resolve(manifests, name);
    if (!permissions) return std::unexpected(permissions.error());
    // Only allowed_commands turn into grants here.
    for (const auto& [manifest, permission] : *permissions) {
      for (const auto& command : permission->allowed_commands) {
        auto granted = grant_pair(grants.allowed, shell::acl::command_key(manifest, command), remote_pattern);
        if (!granted) return std::unexpected(granted.error());
      }
    }
  }
  for (auto command : own_commands) {
    auto granted = grant_pair(grants.allowed, std::string(command), remote_pattern);
    if (!granted) return std::unexpected(granted.error());
  }
  return shell::acl::PermissionSet(std::move(manifests), std::move(grants));
}

}  // namespace vardello
