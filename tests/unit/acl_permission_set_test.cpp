/*
 * Checks the permission set built from one remote origin: how many allowed command keys it holds
 * and how they group, the grant count for each key, their byte order and the shape of each grant,
 * which callers check admits, and the refusal text. Every test that reads permission_set() shares
 * one set built on first use. allowed() and keys_with_prefix() read that set's allowed map, and
 * keys_with_prefix() gives the command names under one group prefix. check takes a command, a
 * window label, a web view label and the calling page. It answers with pointers to the grants that
 * fit, or with nothing when none fits. Three tests build their own sets: one for bad origins, one
 * by hand with a web view pattern, and one to move.
 */
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

#include "config/permissions.hpp"

namespace {

using shell::Page;
using shell::acl::LocalContext;
using shell::acl::PermissionSet;
using shell::acl::RemoteContext;

constexpr std::string_view origin = "https://dispatch.orvinet.example";

const PermissionSet& permission_set() {
  // A function-local static, so the set is built once on the first call and its construction is
  // thread-safe for the threads started in EachCallsOwnAddress; every later call returns the same
  // object.
  static const auto built = vardello::build_permission_set(origin);
  if (!built) ADD_FAILURE() << built.error();
  return built.value();
}

const shell::acl::CommandGrants& allowed() { return permission_set().grants().allowed; }

// Collects the keys that start with prefix, keyed by the rest of the key, each with the size of
// its grant list; emplace never meets a duplicate because the map already has one entry per key.
// Example: "plugin:window|close" under the prefix "plugin:window|" gives {"close", 2}.
std::map<std::string, std::size_t> keys_with_prefix(std::string_view prefix) {
  std::map<std::string, std::size_t> out;
  for (const auto& [key, grants] : allowed())
    if (key.starts_with(prefix)) out.emplace(key.substr(prefix.size()), grants.size());
  return out;
}

TEST(AclGrants, PartsHandedToTheSet) {
  // Thirteen manifests are handed in, and only the allowed map is filled: there are no denials, no
  // per-command scopes and no global scope.
  EXPECT_EQ(permission_set().manifests().size(), 13u);
  EXPECT_TRUE(permission_set().grants().denied.empty());
  EXPECT_TRUE(permission_set().grants().command_scopes.empty());
  EXPECT_TRUE(permission_set().grants().global_scope.empty());
}

TEST(AclGrants, KeysPerGroup) {
  // 129 keys in all: the 121 plugin keys counted by the groups below plus the 8 own commands
  // checked in the next test.
  EXPECT_EQ(allowed().size(), 129u);
  const std::pair<const char*, std::size_t> groups[] = {
      {"app", 7},   {"autostart", 3}, {"dialog", 5}, {"event", 4},   {"image", 5},  {"menu", 22},
      {"path", 8},  {"resources", 1}, {"store", 14}, {"tray", 11},   {"webview", 4}, {"window", 37},
  };
  std::size_t plugin_keys = 0;
  for (const auto& [group, count] : groups) {
    EXPECT_EQ(keys_with_prefix("plugin:" + std::string(group) + "|").size(), count) << group;
    plugin_keys += count;
  }
  // The nine groups from app to store hold 7+3+5+4+5+22+8+1+14 = 69 keys, and tray, webview and
  // window hold 11+4+37 = 52.
  EXPECT_EQ(plugin_keys, 69u + 52u);
  // Equal counts mean no "plugin:" key falls outside the twelve listed groups.
  EXPECT_EQ(keys_with_prefix("plugin:").size(), plugin_keys);
}

TEST(AclGrants, OwnCommandsAndTheAppAndWebviewSubsetsHoldOnePairEach) {
  // Each own command holds one local and one remote grant.
  const std::map<std::string, std::size_t> own = {
      {"clear_alarm_sound", 2}, {"get_alarm_interval", 2}, {"get_alarm_sound", 2}, {"open_manual", 2},
      {"pick_alarm_sound", 2},  {"play_alarm", 2},         {"set_alarm_interval", 2}, {"stop_alarm", 2},
  };
  for (const auto& [key, count] : own) {
    ASSERT_TRUE(allowed().contains(key)) << key;
    EXPECT_EQ(allowed().at(key).size(), count) << key;
  }
  EXPECT_EQ(keys_with_prefix("plugin:app|"),
            (std::map<std::string, std::size_t>{{"bundle_type", 2}, {"identifier", 2}, {"name", 2},
                                                {"register_listener", 2}, {"remove_listener", 2},
                                                {"shell_version", 2}, {"version", 2}}));
  EXPECT_EQ(keys_with_prefix("plugin:webview|"),
            (std::map<std::string, std::size_t>{{"get_all_webviews", 2}, {"internal_toggle_devtools", 2},
                                                {"webview_position", 2}, {"webview_size", 2}}));
  // The remaining nine groups are checked only for two grants per command, not for their command
  // names.
  for (const char* group : {"autostart", "dialog", "event", "image", "menu", "path", "resources", "store", "tray"})
    for (const auto& [command, count] : keys_with_prefix("plugin:" + std::string(group) + "|"))
      EXPECT_EQ(count, 2u) << group << "|" << command;
}

TEST(AclGrants, WindowGrantCounts) {
  const std::map<std::string, std::size_t> expected = {
      {"available_monitors", 4}, {"close", 2},          {"current_monitor", 4},  {"cursor_position", 4},
      {"get_all_windows", 4},    {"hide", 2},           {"inner_position", 4},   {"inner_size", 4},
      {"internal_toggle_maximize", 4}, {"is_always_on_top", 4}, {"is_closable", 4}, {"is_decorated", 4},
      {"is_enabled", 4},         {"is_focused", 4},     {"is_fullscreen", 6},    {"is_maximizable", 4},
      {"is_maximized", 6},       {"is_minimizable", 4}, {"is_minimized", 4},     {"is_resizable", 4},
      {"is_visible", 4},         {"maximize", 2},       {"minimize", 2},         {"monitor_from_point", 4},
      {"outer_position", 4},     {"outer_size", 4},     {"primary_monitor", 4},  {"scale_factor", 4},
      {"set_focus", 2},          {"set_fullscreen", 2}, {"show", 2},             {"start_dragging", 2},
      {"theme", 4},              {"title", 4},          {"toggle_maximize", 2},  {"unmaximize", 2},
      {"unminimize", 2},
  };
  const auto got = keys_with_prefix("plugin:window|");
  EXPECT_EQ(got, expected);
  // Histogram of list sizes: 11 commands with 2 grants, 24 with 4 and 2 with 6. That makes the 37
  // window keys and 11*2 + 24*4 + 2*6 = 130 window grants.
  std::map<std::size_t, int> lists_by_size;
  for (const auto& [command, count] : got) ++lists_by_size[count];
  EXPECT_EQ(lists_by_size, (std::map<std::size_t, int>{{2, 11}, {4, 24}, {6, 2}}));
}

TEST(AclGrants, KeysInByteOrder) {
  std::vector<std::string> keys;
  // The map iterates in key order, so the vector lists the keys in the set's own order, here plain
  // byte comparison.
  for (const auto& [key, grants] : allowed()) keys.push_back(key);
  ASSERT_EQ(keys.size(), 129u);
  // Byte order puts "play_alarm" before "plugin:" and "set_alarm_interval" after it.
  EXPECT_EQ(keys.front(), "clear_alarm_sound");
  EXPECT_EQ(keys.back(), "stop_alarm");
  // Index of a key in the vector; a key that is absent gives keys.size(), which makes the
  // neighbour checks below fail.
  auto at = [&](std::string_view key) { return std::ranges::find(keys, key) - keys.begin(); };
  // After the shared "pl", 'a' in "play" sorts before 'u' in "plug", so the first plugin key comes
  // right after play_alarm.
  EXPECT_EQ(at("plugin:app|bundle_type"), at("play_alarm") + 1);
  // No plugin key sorts after the last window key, because "window" is the last group and
  // "unminimize" its last command.
  EXPECT_EQ(at("set_alarm_interval"), at("plugin:window|unminimize") + 1);
  EXPECT_EQ(at("plugin:webview|get_all_webviews"), at("plugin:tray|set_visible") + 1);
  // After the shared "plugin:w", 'e' sorts before 'i', so the webview group ends right before the
  // window group begins.
  EXPECT_EQ(at("plugin:window|available_monitors"), at("plugin:webview|webview_size") + 1);
  // Neighbours where a prefix or an early byte decides: "set_icon" is a prefix of the longer name,
  // "inne" sorts before "inte", "is_maximiza" before "is_maximize", and "set_fo" before "set_fu".
  for (auto [before, after] : {std::pair{"plugin:tray|set_icon", "plugin:tray|set_icon_as_template"},
                               {"plugin:window|inner_size", "plugin:window|internal_toggle_maximize"},
                               {"plugin:window|is_maximizable", "plugin:window|is_maximized"},
                               {"plugin:window|set_focus", "plugin:window|set_fullscreen"}})
    EXPECT_EQ(at(after), at(before) + 1) << before;
}

// Local and remote grants alternate; each owns one "main" and, if remote, the origin's pattern.
TEST(AclGrants, ShapeOfEveryGrant) {
  // windows counts window patterns, which equals the number of grants because each grant holds
  // exactly one. remotes counts the odd-index grants, and user_interface counts the grants under
  // tray, webview and window.
  std::size_t windows = 0, remotes = 0, user_interface = 0;
  for (const auto& [key, grants] : allowed()) {
    SCOPED_TRACE(key);
    ASSERT_FALSE(grants.empty());
    ASSERT_EQ(grants.size() % 2, 0u);
    for (std::size_t i = 0; i < grants.size(); ++i) {
      const auto& grant = grants[i];
      ASSERT_EQ(grant.windows.size(), 1u);
      EXPECT_EQ(grant.windows.front().text, "main");
      EXPECT_TRUE(grant.webviews.empty());
      EXPECT_FALSE(grant.scope_id);
      windows += grant.windows.size();
      // Even indexes are checked only for a local context; the URL checks below apply to odd
      // indexes only.
      if (i % 2 == 0) {
        EXPECT_TRUE(std::holds_alternative<LocalContext>(grant.context));
        continue;
      }
      const auto* remote = std::get_if<RemoteContext>(&grant.context);
      ASSERT_TRUE(remote);
      ++remotes;
      EXPECT_EQ(remote->url.protocol, "https");
      EXPECT_EQ(remote->url.hostname, "dispatch.orvinet.example");
      // The parsed remote pattern pins scheme and host only; its port, path, query and hash fields
      // are all empty.
      EXPECT_FALSE(remote->url.port || remote->url.pathname || remote->url.search || remote->url.hash);
    }
    if (key.starts_with("plugin:tray|") || key.starts_with("plugin:webview|") || key.starts_with("plugin:window|"))
      user_interface += grants.size();
  }
  // 314 grants in all: 16 for the own commands, 14 for app, 124 for the eight groups from
  // autostart to store, 22 for tray, 8 for webview and 130 for window. Half of them are remote,
  // and tray, webview and window together hold 22 + 8 + 130 = 160.
  EXPECT_EQ(windows, 314u);
  EXPECT_EQ(remotes, 157u);
  EXPECT_EQ(user_interface, 160u);
}

TEST(AclGrants, OriginThatFormsNoPatternFailsTheBuild) {
  const std::pair<const char*, const char*> rows[] = {
      {"https://exa mple", "' ' is not allowed"},
      {"https://ex:ample", "is not a port number"},
      {"https://dispatch.orvinet.example:99999", "is not a port number"},
      {"https://*.orvinet.example", "wildcard"},
      {"https://user@dispatch.orvinet.example", "usernames and passwords"},
      {"ftp://dispatch.orvinet.example", "not supported"},
      {"dispatch.orvinet.example", "://"},
      {"https://", "hostname: empty"},
  };
  for (const auto& [bad, reason] : rows) {
    auto got = vardello::build_permission_set(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_NE(got.error().find("remote URL pattern \"" + std::string(bad) + "/*\": "), std::string::npos)
        << got.error();
    EXPECT_NE(got.error().find(reason), std::string::npos) << got.error();
  }
}

// Builds a page of the given kind; local pages always carry the same app address.
Page remote(std::string url) { return {Page::Kind::remote, std::move(url)}; }
Page local() { return {Page::Kind::local, "app://localhost/index.html"}; }

TEST(AclCheck, Callers) {
  // The home page carries a query and a fragment, and the origin's pattern still admits it.
  const Page home = remote("https://dispatch.orvinet.example/index.php?p=home#top");
  struct Row {
    const char* command;
    const char* window;
    Page page;
    bool allowed;
  };
  // The refusals cover: other window labels, since matching is exact in case and whitespace;
  // another scheme; hosts that merely start with the origin's host or place it before an '@'; an
  // explicit port; a trailing dot; an empty address; and command names that differ in case,
  // separator, prefix or trailing space, or are not granted at all.
  const Row rows[] = {
      {"play_alarm", "main", home, true},
      {"plugin:store|set", "main", home, true},
      {"plugin:autostart|enable", "main", home, true},
      {"plugin:window|close", "main", home, true},
      {"plugin:window|start_dragging", "main", home, true},
      {"plugin:tray|new", "main", home, true},  // granted, though no tray group answers it
      {"play_alarm", "main", local(), true},
      {"plugin:store|set", "main", local(), true},
      {"plugin:window|close", "main", local(), true},
      {"open_manual", "manual", home, false},
      {"open_manual", "manual", local(), false},
      {"plugin:window|close", "manual", home, false},
      {"play_alarm", "Main", home, false},
      {"play_alarm", "main ", home, false},
      {"play_alarm", "frame-1", home, false},  // a sub-frame-like caller under another label
      {"play_alarm", "main", remote("https://evil.test/"), false},
      {"play_alarm", "main", remote("http://dispatch.orvinet.example/"), false},
      {"play_alarm", "main", remote("https://dispatch.orvinet.example.evil.test/"), false},
      {"play_alarm", "main", remote("https://dispatch.orvinet.example@evil.test/"), false},
      {"play_alarm", "main", remote("https://dispatch.orvinet.example:8443/"), false},
      {"play_alarm", "main", remote("https://dispatch.orvinet.example./"), false},
      {"play_alarm", "main", remote(""), false},
      {"plugin:store|Get", "main", home, false},
      {"store|get", "main", home, false},
      {"plugin:store|get ", "main", home, false},
      {"plugin:store", "main", home, false},
      {"plugin:window|start-dragging", "main", home, false},
      {"plugin:app|app_hide", "main", home, false},
      {"plugin:window|set_title", "main", home, false},
      {"plugin:window|create", "main", local(), false},
      {"plugin:webview|create_webview_window", "main", home, false},
      {"plugin:webview|set_webview_zoom", "main", home, false},
      {"foo", "main", home, false},
      {"", "main", home, false},
  };
  for (const auto& row : rows) {
    // The same label is passed as window and web view, so a grant fits when its window pattern
    // admits it; an allowed answer must list at least one grant.
    auto got = permission_set().check(row.command, row.window, row.window, row.page);
    EXPECT_EQ(got.has_value(), row.allowed) << row.command << " from " << row.window << " on " << row.page.url;
    if (got) {
      EXPECT_FALSE(got->empty());
    }
  }
}

// The check answers with the grants that fit, pointing into the set.
TEST(AclCheck, AllowingGrants) {
  // A reference into the shared set, so the pointers returned by check can be compared with
  // addresses of its entries.
  const auto& allowed = permission_set().grants().allowed;
  for (const char* command : {"plugin:window|is_fullscreen", "plugin:window|close"}) {
    const auto& list = allowed.at(command);
    auto from_remote = permission_set().check(command, "main", "main", remote("https://dispatch.orvinet.example/"));
    auto from_local = permission_set().check(command, "main", "main", local());
    ASSERT_TRUE(from_remote && from_local) << command;
    // With grants paired local-then-remote, each caller fits half of the list in order. Example:
    // is_fullscreen holds 6 grants, so each caller gets 3, and the local answer points at entries
    // 0, 2 and 4.
    EXPECT_EQ(from_remote->size(), list.size() / 2);
    EXPECT_EQ(from_local->size(), list.size() / 2);
    for (std::size_t i = 0; i < from_local->size(); ++i) {
      EXPECT_EQ((*from_local)[i], &list[2 * i]);
      EXPECT_EQ((*from_remote)[i], &list[2 * i + 1]);
    }
  }
}

// A web view pattern admits a caller on its own, whatever the window.
TEST(AclCheck, WebviewPatternOrWindowPattern) {
  // The hand-built grant keeps its default context, which admits the local page but not the remote
  // one, as the last check shows.
  shell::acl::ResolvedGrant grant;
  grant.windows.push_back(*shell::acl::parse_glob("main"));
  grant.webviews.push_back(*shell::acl::parse_glob("panel-*"));
  shell::acl::Grants grants;
  grants.allowed["ping"].push_back(std::move(grant));
  const PermissionSet set({}, std::move(grants));
  // The four cases: only the web view matches, only the window matches, neither matches, and both
  // match while the page is remote.
  EXPECT_TRUE(set.check("ping", "other", "panel-1", local()));
  EXPECT_TRUE(set.check("ping", "main", "other", local()));
  EXPECT_FALSE(set.check("ping", "other", "other", local()));
  EXPECT_FALSE(set.check("ping", "main", "panel-1", remote("https://dispatch.orvinet.example/")));
}

// Each check reads the address it is given, whichever pages called before it,
// on whichever thread.
TEST(AclCheck, EachCallsOwnAddress) {
  const Page pages[] = {remote("https://dispatch.orvinet.example/"), remote("https://dispatch.orvinet.example.evil.test/"),
                        remote("https://dispatch.orvinet.example/x"), remote("https://dispatch.orvinet.example"),
                        remote("https://dispatch.orvinet.example@evil.test/"), local()};
  const bool allowed[] = {true, false, true, true, false, true};
  // Runs rounds passes over all six pages and counts the answers that differ from allowed. Odd
  // rounds step forward by one and even rounds step back by one (adding size − 1 modulo 6), so
  // each page is visited once per pass. Example: first = 2 in round 0 visits 2, 1, 0, 5, 4, 3.
  auto run = [&](std::size_t first, int rounds) {
    int wrong = 0;
    for (int i = 0; i < rounds; ++i)
      for (std::size_t k = 0; k < std::size(pages); ++k) {
        auto n = (first + k * (i % 2 ? 1 : std::size(pages) - 1)) % std::size(pages);
        wrong += permission_set().check("play_alarm", "main", "main", pages[n]).has_value() != allowed[n];
      }
    return wrong;
  };
  // A single-threaded run first, then four threads with different starting pages, all sharing the
  // static set.
  EXPECT_EQ(run(0, 3), 0);
  std::vector<std::future<int>> threads;
  for (std::size_t t = 0; t < 4; ++t) threads.push_back(std::async(std::launch::async, run, t, 500));
  for (auto& thread : threads) EXPECT_EQ(thread.get(), 0);
}

TEST(AclCheck, SetStillChecksAfterAMove) {
  // A fresh set rather than the shared one, so moving it out of the expected value leaves the
  // other tests untouched.
  auto built = vardello::build_permission_set(origin);
  ASSERT_TRUE(built) << built.error();
  // The check must still find the grant on the move-constructed object.
  const PermissionSet moved(std::move(*built));
  EXPECT_TRUE(moved.check("stop_alarm", "main", "main", local()));
}

TEST(AclCheck, RefusalText) {
  // The text takes only the command name, so granted, refused and unknown names all give the same
  // form.
  EXPECT_EQ(shell::acl::refusal_text("plugin:window|set_title"),
            "Command plugin:window|set_title not allowed by ACL");
  EXPECT_EQ(shell::acl::refusal_text("open_manual"), "Command open_manual not allowed by ACL");
  EXPECT_EQ(shell::acl::refusal_text("foo"), "Command foo not allowed by ACL");
}

}  // namespace
