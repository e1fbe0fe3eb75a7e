/*
 * Checks the permission manifests built by vardello::build_manifests and how shell::acl::resolve
 * expands names against them. The manifests are built once and shared by every test. Helpers
 * flatten either a manifest's keys or a resolved name's allowed and denied commands. The tests pin
 * down the key set, the counts per manifest, the naming rules, the byte-order position of allow-
 * and deny- permissions, how default bundles expand and which names fail to resolve. Two tests
 * build tiny manifests of their own or call command_key directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "config/permissions.hpp"

namespace {

using shell::acl::Manifests;
using Names = std::vector<std::string>;

// Built on first call and kept for the whole test process, so every test sees one instance.
const Manifests& manifests() {
  static const Manifests built = vardello::build_manifests();
  return built;
}

// Keys in the map's iteration order; the next test expects that order to be byte order.
Names keys(const Manifests& map) {
  Names out;
  for (const auto& [key, manifest] : map) out.push_back(key);
  return out;
}

struct Commands {
  Names allowed;
  Names denied;
};

// Concatenates each resolved permission's allowed and denied commands in resolve order. A failed
// resolve is recorded as a test failure and gives two empty lists, so the caller's comparisons
// then fail too.
Commands resolved_commands(std::string_view name) {
  auto permissions = shell::acl::resolve(manifests(), name);
  EXPECT_TRUE(permissions) << name << ": " << permissions.error();
  Commands out;
  for (const auto& ref : permissions.value_or(std::vector<shell::acl::PermissionRef>{})) {
    out.allowed.insert(out.allowed.end(), ref.permission->allowed_commands.begin(),
                       ref.permission->allowed_commands.end());
    out.denied.insert(out.denied.end(), ref.permission->denied_commands.begin(),
                      ref.permission->denied_commands.end());
  }
  return out;
}

TEST(AclManifests, ThirteenKeysInByteOrder) {
  EXPECT_EQ(keys(manifests()),
            (Names{"autostart", "core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                   "core:resources", "core:tray", "core:webview", "core:window", "dialog", "store"}));
}

TEST(AclManifests, SizesAndFirstAndLastPermission) {
  struct Row {
    const char* key;
    std::size_t permissions;
    std::size_t members;
    const char* first;
    const char* last;
  };
  // Each key has twice as many permissions as allow- permissions. core has none of its own, and
  // its nine members are the group bundles checked below. For core:window, 152 permissions mean 76
  // allow- permissions, of which the default holds 26.
  const Row rows[] = {
      {"autostart", 6, 3, "allow-disable", "deny-is-enabled"},
      {"core", 0, 9, nullptr, nullptr},
      {"core:app", 28, 7, "allow-app-hide", "deny-version"},
      {"core:event", 8, 4, "allow-emit", "deny-unlisten"},
      {"core:image", 10, 5, "allow-from-bytes", "deny-size"},
      {"core:menu", 44, 22, "allow-append", "deny-text"},
      {"core:path", 16, 8, "allow-basename", "deny-resolve-directory"},
      {"core:resources", 2, 1, "allow-close", "deny-close"},
      {"core:tray", 22, 11, "allow-get-by-id", "deny-set-visible"},
      {"core:webview", 36, 4, "allow-clear-all-browsing-data", "deny-webview-size"},
      {"core:window", 152, 26, "allow-available-monitors", "deny-unminimize"},
      {"dialog", 10, 5, "allow-ask", "deny-save"},
      {"store", 28, 14, "allow-clear", "deny-values"},
  };
  std::size_t permissions = 0, members = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    const auto& manifest = manifests().at(row.key);
    ASSERT_TRUE(manifest.default_bundle);
    EXPECT_EQ(manifest.permissions.size(), row.permissions);
    EXPECT_EQ(manifest.default_bundle->members.size(), row.members);
    if (row.first) {
      EXPECT_EQ(manifest.permissions.begin()->first, row.first);
      EXPECT_EQ(manifest.permissions.rbegin()->first, row.last);
    }
    permissions += manifest.permissions.size();
    members += manifest.default_bundle->members.size();
  }
  EXPECT_EQ(permissions, 362u);
  // Half of all permissions are allow- permissions: 362 / 2 = 181.
  EXPECT_EQ(permissions / 2, 181u);
  EXPECT_EQ(members, 119u);
}

// Every permission follows the naming rule, and the optional parts are as given.
TEST(AclManifests, NamingRuleAndOptionalParts) {
  for (const auto& [key, manifest] : manifests()) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(manifest.bundles.empty());
    EXPECT_FALSE(manifest.global_scope_schema);
    ASSERT_TRUE(manifest.default_bundle);
    EXPECT_EQ(manifest.default_bundle->identifier, "default");
    EXPECT_EQ(manifest.default_bundle->description, "");

    // The map keeps ids in byte order and "allow-" sorts before "deny-", so with 6 permissions
    // indices 0 to 2 are allow- and 3 to 5 are deny-.
    const auto half = manifest.permissions.size() / 2;
    std::size_t index = 0;
    for (const auto& [id, permission] : manifest.permissions) {
      SCOPED_TRACE(id);
      EXPECT_EQ(permission.identifier, id);
      EXPECT_FALSE(permission.version || permission.description || permission.allowed_scopes ||
                   permission.denied_scopes || permission.platforms);
      const bool allow = index++ < half;  // all allow- first, then all deny-
      const auto& named = allow ? permission.allowed_commands : permission.denied_commands;
      const auto& other = allow ? permission.denied_commands : permission.allowed_commands;
      ASSERT_EQ(named.size(), 1u);
      EXPECT_TRUE(other.empty());
      std::string dashed = named.front();
      // Command names use underscores and no dash, so one replace gives the id: is_enabled becomes
      // allow-is-enabled.
      EXPECT_EQ(dashed.find('-'), std::string::npos);
      std::ranges::replace(dashed, '_', '-');
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + dashed);
      // The deny- run repeats the allow- run's commands in the same order.
      if (!allow) {
        // index is already one past the current permission, so index - 1 - half is the matching
        // allow- position: with 6 permissions, the deny- at 4 pairs with the allow- at 1.
        const auto& twin = std::next(manifest.permissions.begin(), static_cast<long>(index - 1 - half))->second;
        EXPECT_EQ(twin.allowed_commands, permission.denied_commands);
      }
    }
  }
}

// In each pair, one id is a prefix of the other or the two differ at a dash. The shorter id comes
// first, and a dash sorts before letters, so allow-set-max-size precedes allow-set-maximizable.
TEST(AclManifests, NeighboursInStoredOrder) {
  const char* rows[][3] = {
      {"core:window", "allow-set-max-size", "allow-set-maximizable"},
      {"core:window", "allow-set-focus", "allow-set-focusable"},
      {"core:window", "allow-set-size", "allow-set-size-constraints"},
      {"core:window", "allow-set-title", "allow-set-title-bar-style"},
      {"core:window", "allow-is-maximizable", "allow-is-maximized"},
      {"core:app", "allow-set-dock-visibility", "allow-shell-version"},
      {"core:app", "allow-shell-version", "allow-version"},
      {"core:menu", "allow-remove", "allow-remove-at"},
      {"core:menu", "allow-set-as-help-menu-for-nsapp", "allow-set-as-window-menu"},
      {"core:menu", "allow-set-as-window-menu", "allow-set-as-windows-menu-for-nsapp"},
      {"core:event", "allow-emit", "allow-emit-to"},
      {"core:path", "allow-resolve", "allow-resolve-directory"},
      {"core:tray", "allow-set-icon", "allow-set-icon-as-template"},
      {"core:webview", "allow-create-webview", "allow-create-webview-window"},
      {"store", "allow-get", "allow-get-store"},
  };
  for (const auto& [key, before, after] : rows) {
    const auto& permissions = manifests().at(key).permissions;
    auto found = permissions.find(before);
    ASSERT_NE(found, permissions.end()) << before;
    // Checks that a successor exists before the next line reads it.
    ASSERT_NE(std::next(found), permissions.end()) << before;
    EXPECT_EQ(std::next(found)->first, after) << key;
  }
}

TEST(AclManifests, ResolvingNames) {
  struct Row {
    const char* name;
    Names allowed;
    Names denied;
  };
  // Default bundles expand in member order, not in byte order: autostart gives enable, disable,
  // is_enabled.
  const Row rows[] = {
      {"autostart:default", {"enable", "disable", "is_enabled"}, {}},
      {"autostart:allow-is-enabled", {"is_enabled"}, {}},
      {"autostart:deny-is-enabled", {}, {"is_enabled"}},
      {"core:app:default",
       {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener", "remove_listener"},
       {}},
      {"core:app:allow-app-hide", {"app_hide"}, {}},
      {"core:event:default", {"listen", "unlisten", "emit", "emit_to"}, {}},
      {"core:event:allow-emit", {"emit"}, {}},
      {"core:resources:default", {"close"}, {}},
      {"core:resources:deny-close", {}, {"close"}},
      {"core:webview:default", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}, {}},
      {"core:tray:deny-set-visible", {}, {"set_visible"}},
      {"core:window:allow-set-focus", {"set_focus"}, {}},
      {"core:window:deny-set-focus", {}, {"set_focus"}},
      {"dialog:default", {"ask", "confirm", "message", "save", "open"}, {}},
      {"store:deny-delete", {}, {"delete"}},
  };
  for (const auto& row : rows) {
    auto got = resolved_commands(row.name);
    EXPECT_EQ(got.allowed, row.allowed) << row.name;
    EXPECT_EQ(got.denied, row.denied) << row.name;
  }
}

TEST(AclManifests, CoreDefaultExpandsTheNineGroupBundlesInMemberOrder) {
  auto permissions = shell::acl::resolve(manifests(), "core:default");
  ASSERT_TRUE(permissions) << permissions.error();
  std::vector<std::pair<std::string, int>> runs;
  for (const auto& ref : *permissions) {
    // Counts consecutive refs from the same manifest, so the runs show which bundle each block
    // came from and in what order.
    if (runs.empty() || runs.back().first != ref.manifest) runs.emplace_back(ref.manifest, 0);
    ++runs.back().second;
    EXPECT_TRUE(ref.permission->identifier.starts_with("allow-"));
  }
  // Each run length equals that group's default member count in the table above, 88 in all.
  EXPECT_EQ(runs, (std::vector<std::pair<std::string, int>>{{"core:path", 8},
                                                             {"core:event", 4},
                                                             {"core:window", 26},
                                                             {"core:webview", 4},
                                                             {"core:app", 7},
                                                             {"core:image", 5},
                                                             {"core:resources", 1},
                                                             {"core:menu", 22},
                                                             {"core:tray", 11}}));
}

TEST(AclManifests, WindowDefaultHoldsTheQueriesOnly) {
  auto got = resolved_commands("core:window:default");
  ASSERT_EQ(got.allowed.size(), 26u);
  EXPECT_EQ(got.allowed.front(), "get_all_windows");
  EXPECT_EQ(got.allowed.back(), "internal_toggle_maximize");
  EXPECT_TRUE(got.denied.empty());
  // Window actions are absent because this default holds the queries only.
  for (const char* action : {"close", "set_focus", "show", "start_dragging"})
    EXPECT_EQ(std::ranges::count(got.allowed, action), 0) << action;
}

// Where the default bundle holds every allow- permission, it allows every command.
TEST(AclManifests, FullDefaultBundlesAllowEveryCommand) {
  // core:app, core:webview and core:window are left out: their defaults hold only 7 of 14, 4 of 18
  // and 26 of 76 allow- permissions.
  for (const char* key : {"autostart", "core:event", "core:image", "core:menu", "core:path", "core:resources",
                          "core:tray", "dialog", "store"}) {
    Names all;
    for (const auto& [id, permission] : manifests().at(key).permissions)
      all.insert(all.end(), permission.allowed_commands.begin(), permission.allowed_commands.end());
    auto got = resolved_commands(std::string(key) + ":default").allowed;
    // Both sides are sorted, since resolve follows member order and the map follows id order.
    std::ranges::sort(got);
    std::ranges::sort(all);
    EXPECT_EQ(got, all) << key;
  }
}

// The same identifier stands in several manifests; the key decides which one is meant.
TEST(AclManifests, SharedIdentifiersResolveThroughTheirKey) {
  const std::pair<const char*, std::vector<const char*>> rows[] = {
      {"allow-new", {"core:image", "core:menu", "core:tray"}},
      {"allow-close", {"core:resources", "core:window"}},
      {"allow-set-icon", {"core:menu", "core:tray", "core:window"}},
      {"allow-is-enabled", {"autostart", "core:menu", "core:window"}},
      {"allow-set-enabled", {"core:menu", "core:window"}},
      {"allow-get", {"core:menu", "store"}},
      {"allow-save", {"dialog", "store"}},
  };
  for (const auto& [id, keys] : rows) {
    for (const char* key : keys) {
      auto refs = shell::acl::resolve(manifests(), std::string(key) + ":" + id);
      // A qualified id resolves to exactly one ref, from the named manifest.
      ASSERT_TRUE(refs && refs->size() == 1) << key << ":" << id;
      EXPECT_EQ(refs->front().manifest, key);
      // The ref must point at the map's own entry, compared by address.
      EXPECT_EQ(refs->front().permission, &manifests().at(key).permissions.at(id));
    }
  }
}

TEST(AclManifests, NamesThatFindNothing) {
  // Resolving fails on an unknown key, an underscore form of an id, wrong case, a bare key, a key
  // with no such permission, or an empty string.
  for (const char* name : {"core:allow-version", "core:app", "core:window:allow-set_focus",
                           "store:allow-get_store", "core:webview:allow-get_all_webviews",
                           "core:menu:allow-remove_at", "dialog:all", "store:defaults", "core:tray:Default",
                           "window:default", "default", ""}) {
    auto got = shell::acl::resolve(manifests(), name);
    EXPECT_FALSE(got) << name;
  }
}

TEST(AclManifests, BundleThatContainsItselfIsAnError) {
  Manifests map;
  // a's default names b's and b's names a's, so resolving either one loops back.
  map["a"].default_bundle = shell::acl::PermissionBundle{"default", "", {"b:default"}};
  map["b"].default_bundle = shell::acl::PermissionBundle{"default", "", {"a:default"}};
  auto got = shell::acl::resolve(map, "a:default");
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().find("contains itself"), std::string::npos) << got.error();
}

TEST(AclManifests, CommandKeys) {
  // Both core:app and a plain key map to plugin:<name>|<command>; the core: prefix is dropped.
  EXPECT_EQ(shell::acl::command_key("core:app", "version"), "plugin:app|version");
  EXPECT_EQ(shell::acl::command_key("core:window", "start_dragging"), "plugin:window|start_dragging");
  EXPECT_EQ(shell::acl::command_key("store", "get_store"), "plugin:store|get_store");
  EXPECT_EQ(shell::acl::command_key("autostart", "is_enabled"), "plugin:autostart|is_enabled");
}

}  // namespace
