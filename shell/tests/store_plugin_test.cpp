// The store's page commands through the command channel, its change events,
// the confinement of page-named paths, the delayed save and concurrent use.

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "builtins/group.hpp"
#include "store_support.hpp"

namespace {

using namespace std::chrono_literals;
using shell::Json;
using shell::testing::Answer;
using store_test::read_text;
using store_test::TempDir;
using store_test::write_text;

// Sends "plugin:store|<command>" through the app's command channel. If no answer comes, a failed
// Answer is returned, so callers can still read ok and value.
Answer call(shell::testing::HeadlessApp& app, std::string_view command, Json args) {
  auto answer = app.call("plugin:store|" + std::string(command), std::move(args));
  EXPECT_TRUE(answer) << command << " got no answer";
  return answer.value_or(Answer{false, "no answer"});
}

// Expects the command to succeed and returns its value either way, so a failure is reported here
// and the caller's own check fails as well.
Json ok(shell::testing::HeadlessApp& app, std::string_view command, Json args) {
  auto answer = call(app, command, args);
  EXPECT_TRUE(answer.ok) << command << " " << args.dump() << ": " << answer.value.dump();
  return answer.value;
}

// Orders a JSON array by value, for answers such as keys and entries whose order the store does
// not fix.
Json sorted(Json list) {
  std::sort(list.begin(), list.end());
  return list;
}

// Keeps only the store's change events, in the order the app recorded them.
std::vector<store_test::Json> change_events(const shell::testing::HeadlessApp& app) {
  std::vector<Json> out;
  for (const auto& event : app.events())
    if (event.name == "store://change") out.push_back(event.payload);
  return out;
}

TEST(StorePlugin, CommandsReadAndChangeALoadedStore) {
  TempDir dir;
  write_text(dir.folder() / "prefs.json", R"({"kept": "x"})");
  auto app = store_test::store_app(dir);
  Json rid = ok(*app, "load", {{"path", "prefs.json"}});
  ASSERT_TRUE(rid.is_number_unsigned()) << rid.dump();

  struct Step {
    const char* command;
    Json args;  // "rid" is added
    Json expected;
  };
  // get answers [value, exists], so a key set to null ([null, true]) differs from an absent key
  // ([null, false]). set and save answer null. length 4 counts "kept" from the file plus a, b and
  // n. delete answers true only when it removes something.
  const Step steps[] = {
      {"get", {{"key", "kept"}}, Json::array({"x", true})},
      {"get", {{"key", "absent"}}, Json::array({nullptr, false})},
      {"set", {{"key", "a"}, {"value", 1}}, nullptr},
      {"set", {{"key", "b"}, {"value", {{"x", Json::array({1})}}}}, nullptr},
      {"set", {{"key", "n"}, {"value", nullptr}}, nullptr},
      {"get", {{"key", "b"}}, Json::array({{{"x", Json::array({1})}}, true})},
      {"get", {{"key", "n"}}, Json::array({nullptr, true})},
      {"has", {{"key", "a"}}, true},
      {"has", {{"key", "absent"}}, false},
      {"length", Json::object(), 4},
      {"delete", {{"key", "a"}}, true},
      {"delete", {{"key", "a"}}, false},
      {"has", {{"key", "a"}}, false},
      {"length", Json::object(), 3},
      {"save", Json::object(), nullptr},
  };
  for (const auto& step : steps) {
    Json args = step.args;
    args["rid"] = rid;
    EXPECT_EQ(ok(*app, step.command, args), step.expected) << step.command << " " << step.args.dump();
  }
  EXPECT_EQ(sorted(ok(*app, "keys", {{"rid", rid}})), Json({"b", "kept", "n"}));
  EXPECT_EQ(ok(*app, "values", {{"rid", rid}}).size(), 3u);
  EXPECT_EQ(sorted(ok(*app, "entries", {{"rid", rid}})),
            Json::array({Json::array({"b", {{"x", Json::array({1})}}}), Json::array({"kept", "x"}),
                         Json::array({"n", nullptr})}));
  EXPECT_EQ(store_test::parse_file(dir.folder() / "prefs.json"),
            Json({{"b", {{"x", Json::array({1})}}}, {"kept", "x"}, {"n", nullptr}}));

  // One resource id per store, whatever name reaches it.
  EXPECT_EQ(ok(*app, "load", {{"path", "./prefs.json"}}), rid);
  EXPECT_EQ(ok(*app, "get_store", {{"path", "prefs.json"}}), rid);
  // get_store only looks a store up: for a name never loaded it answers null and loads nothing.
  EXPECT_EQ(ok(*app, "get_store", {{"path", "never-loaded.json"}}), nullptr);
  auto other = ok(*app, "load", {{"path", "sub/other.json"}});
  EXPECT_NE(other, rid);

  EXPECT_EQ(ok(*app, "clear", {{"rid", rid}}), nullptr);
  EXPECT_EQ(ok(*app, "length", {{"rid", rid}}), 0);
  // An empty store still writes "{}", creating the "sub" folder on the way.
  EXPECT_EQ(ok(*app, "save", {{"rid", other}}), nullptr);
  EXPECT_EQ(read_text(dir.folder() / "sub" / "other.json"), "{}");
}

TEST(StorePlugin, DefaultsResetAndReload) {
  TempDir dir;
  const auto file = dir.folder() / "d.json";
  write_text(file, R"({"b": 3, "c": 4})");
  auto app = store_test::store_app(dir);
  Json rid = ok(*app, "load", {{"path", "d.json"}, {"options", {{"defaults", {{"a", 1}, {"b", 2}}}}}});
  // The store's entries as an object, to compare whatever their order.
  auto entries = [&] {
    Json object = Json::object();
    for (const auto& entry : ok(*app, "entries", {{"rid", rid}})) object[entry[0].get<std::string>()] = entry[1];
    return object;
  };
  // The file's values lie over the defaults: b is 3 from the file, a is 1 from the defaults.
  EXPECT_EQ(entries(), Json({{"a", 1}, {"b", 3}, {"c", 4}})) << "the file over the defaults";

  // reset goes back to the defaults alone: c is removed and b returns to 2.
  EXPECT_EQ(ok(*app, "reset", {{"rid", rid}}), nullptr);
  EXPECT_EQ(entries(), Json({{"a", 1}, {"b", 2}}));
  // Exactly two changes are waited for, because a keeps its value and gets no event.
  EXPECT_TRUE(app->pump_until([&] { return change_events(*app).size() >= 2; }));
  Json announced = Json::array();
  for (const auto& change : change_events(*app))
    announced.push_back(Json::array({change["key"], change["value"], change["exists"]}));
  EXPECT_EQ(sorted(announced), Json::array({Json::array({"b", 2, true}), Json::array({"c", nullptr, false})}))
      << "reset announces what it changed";
  // The reset's delayed save runs on a worker: write it now, before the file is changed by hand.
  EXPECT_EQ(ok(*app, "save", {{"rid", rid}}), nullptr);

  write_text(file, R"({"z": 9})");
  // reload puts the new file over the defaults, so z joins a and b while the old c stays gone.
  EXPECT_EQ(ok(*app, "reload", {{"rid", rid}}), nullptr);
  EXPECT_EQ(entries(), Json({{"a", 1}, {"b", 2}, {"z", 9}}));

  write_text(file, "{not json");
  // A malformed file refuses the reload and keeps the entries, unlike a first load, where a
  // malformed file loads as empty.
  auto refused = call(*app, "reload", {{"rid", rid}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "store \"d.json\" does not hold a single JSON object");
  EXPECT_EQ(entries(), Json({{"a", 1}, {"b", 2}, {"z", 9}})) << "a failed reload changes nothing";

  std::filesystem::remove(file);
  // With no file, a reload leaves only the defaults.
  EXPECT_EQ(ok(*app, "reload", {{"rid", rid}}), nullptr);
  EXPECT_EQ(entries(), Json({{"a", 1}, {"b", 2}}));
}

TEST(StorePlugin, ArgumentsAreChecked) {
  TempDir dir;
  auto app = store_test::store_app(dir);
  Json rid = ok(*app, "load", {{"path", "prefs.json"}});
  struct Case {
    const char* command;
    Json args;
    std::string expected;
  };
  // Each refusal names the argument at fault and the expected type. rid must be an unsigned 64-bit
  // integer, so "1" and -1 are refused by type. An id of the right type that names no store, up to
  // the largest unsigned value, gets "is not an open store".
  const Case cases[] = {
      {"load", Json::object(), "invalid args `path` for command `load`: command load missing required key path"},
      {"load", {{"path", 5}}, "invalid args `path` for command `load`: invalid type: integer `5`, expected a string"},
      {"load",
       {{"path", "p.json"}, {"options", 5}},
       "invalid args `options` for command `load`: invalid type: integer `5`, expected a map"},
      {"load",
       {{"path", "p.json"}, {"options", {{"defaults", Json::array()}}}},
       "invalid args `defaults` for command `load`: invalid type: sequence, expected a map"},
      {"get_store", Json::array(),
       "invalid args `path` for command `get_store`: command get_store missing required key path"},
      {"get", {{"key", "a"}}, "invalid args `rid` for command `get`: command get missing required key rid"},
      {"get",
       {{"rid", "1"}, {"key", "a"}},
       "invalid args `rid` for command `get`: invalid type: string \"1\", expected an unsigned 64-bit integer"},
      {"get", {{"rid", rid}}, "invalid args `key` for command `get`: command get missing required key key"},
      {"set",
       {{"rid", rid}, {"key", "a"}},
       "invalid args `value` for command `set`: command set missing required key value"},
      {"set",
       {{"rid", rid}, {"key", 1}, {"value", 1}},
       "invalid args `key` for command `set`: invalid type: integer `1`, expected a string"},
      {"has", {{"rid", 99999}, {"key", "a"}}, "resource id 99999 is not an open store"},
      {"save", {{"rid", 18446744073709551615u}}, "resource id 18446744073709551615 is not an open store"},
      {"keys",
       {{"rid", -1}},
       "invalid args `rid` for command `keys`: invalid type: integer `-1`, expected an unsigned 64-bit integer"},
  };
  for (const auto& c : cases) {
    auto answer = call(*app, c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(answer.value, c.expected) << c.command << " " << c.args.dump();
  }
}

// Arguments deeper than the store keeps are refused before anything copies
// them; a value that is taken fits a file that loads again.
TEST(StorePlugin, ValuesNestedBeyondTheLimitAreRefused) {
  TempDir dir;
  auto app = store_test::store_app(dir);
  Json rid = ok(*app, "load", {{"path", "prefs.json"}});
  // Puts a value of the given number of nested arrays under key in a copy of args.
  auto with = [&](Json args, const char* key, std::size_t levels) {
    args[key] = Json::parse(shell::testing::nested_arrays(levels));
    return args;
  };
  struct Case {
    const char* command;
    Json args;
    bool taken;
  };
  // In the saved file each value sits under the top object, one level more. So 511 levels are
  // taken (511 + 1 = 512, the limit) and 512 are refused. Defaults are checked the same way on
  // load.
  Case cases[] = {
      {"set", with({{"rid", rid}, {"key", "shallow"}}, "value", 100), true},
      {"set", with({{"rid", rid}, {"key", "deepest"}}, "value", 511), true},
      {"set", with({{"rid", rid}, {"key", "k"}}, "value", 512), false},
      {"set", with({{"rid", rid}, {"key", "k"}}, "value", 100'000), false},
      {"load", {{"path", "other.json"}, {"options", with(Json::object(), "defaults", 100'000)}}, false},
  };
  for (auto& c : cases) {
    // The cases are not const so that each argument tree can be moved into the call rather than
    // copied.
    auto answer = call(*app, c.command, std::move(c.args));
    EXPECT_EQ(answer.ok, c.taken) << c.command;
    if (!c.taken) {
      EXPECT_EQ(answer.value,
                std::string("invalid args for command `") + c.command + "`: nested more than 512 levels deep");
    }
  }
  ok(*app, "save", {{"rid", rid}});
  ok(*app, "reload", {{"rid", rid}});
  // Only "shallow" and "deepest" were taken, and the file holding a 511-level value loads again.
  EXPECT_EQ(ok(*app, "keys", {{"rid", rid}}).size(), 2u) << "the file it saved loads again";
  auto deepest = ok(*app, "get", {{"rid", rid}, {"key", "deepest"}});
  EXPECT_EQ(shell::json_depth(deepest[0]), 511u);
}

TEST(StorePlugin, PathsStayInsideTheConfigFolder) {
  TempDir dir;
  auto outside = dir.path / "outside";
  write_text(outside / "x.json", R"({"secret": 1})");
  std::filesystem::create_directories(dir.folder());
  std::filesystem::create_symlink(outside, dir.folder() / "link");
  std::filesystem::create_symlink(outside / "x.json", dir.folder() / "file-link.json");
  auto app = store_test::store_app(dir);
  // The refused paths leave the folder through "..", are absolute, are empty, name the folder
  // itself or a folder, pass through a linked folder, are a linked file, or hold an embedded NUL.
  const std::string refused[] = {"../settings.json",
                                 "../../outside/x.json",
                                 "sub/../../x.json",
                                 "..",
                                 "/etc/passwd",
                                 (outside / "x.json").string(),
                                 "",
                                 ".",
                                 "sub/",
                                 "link/x.json",
                                 "file-link.json",
                                 std::string("a\0b", 3)};
  for (const auto& path : refused) {
    for (const char* command : {"load", "get_store"}) {
      auto answer = call(*app, command, {{"path", path}});
      EXPECT_FALSE(answer.ok) << command << " " << path;
      EXPECT_EQ(answer.value, "store path \"" + path +
                                  "\" is refused: it must be a relative path inside the application's config folder")
          << command << " " << path;
    }
    // The C++ interface refuses the same paths as the page commands.
    EXPECT_FALSE(shell::store::open(app->app(), path)) << path;
  }
  EXPECT_EQ(read_text(outside / "x.json"), R"({"secret": 1})");
  // Nothing was written or created in the outside folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1);

  // The accepted paths create nested folders on demand, drop "." parts, and show that a name
  // starting with ".." is not a parent step.
  for (std::string path : {"a.json", "sub/deeper/b.json", "./c.json", "sub/./d.json", "..e.json"}) {
    auto rid = ok(*app, "load", {{"path", path}});
    ok(*app, "save", {{"rid", rid}});
    auto file = (dir.folder() / path).lexically_normal();
    EXPECT_EQ(read_text(file), "{}") << path;
  }
}

// An open store is found in memory by its name; what happens to its file or
// folder while the program runs shows at the next save, which never leaves the
// config folder.
TEST(StorePlugin, ChangesOnDiskWhileAStoreIsOpen) {
  struct Case {
    const char* name;
    void (*change)(const TempDir& dir);
    bool saves;  // false: the save is refused and nothing outside changes
  };
  const Case cases[] = {
      {"file removed", [](const TempDir& dir) { std::filesystem::remove(dir.folder() / "sub" / "s.json"); }, true},
      {"folder removed", [](const TempDir& dir) { std::filesystem::remove_all(dir.folder()); }, true},
      {"folder replaced by a link to another folder",
       [](const TempDir& dir) {
         std::filesystem::remove_all(dir.folder());
         std::filesystem::create_directories(dir.path / "elsewhere");
         std::filesystem::create_directory_symlink(dir.path / "elsewhere", dir.folder());
       },
       true},
      {"subfolder replaced by a link out of the folder",
       [](const TempDir& dir) {
         std::filesystem::remove_all(dir.folder() / "sub");
         std::filesystem::create_directory_symlink(dir.path / "outside", dir.folder() / "sub");
       },
       false},
  };
  // Each case gets a fresh folder and app, because the changes on disk differ.
  for (const auto& c : cases) {
    TempDir dir;
    write_text(dir.folder() / "sub" / "s.json", R"({"a": 1})");
    write_text(dir.path / "outside" / "keep", "");
    auto app = store_test::store_app(dir);
    auto store = shell::store::open(app->app(), "sub/s.json");
    ASSERT_TRUE(store) << c.name;
    Json rid = ok(*app, "load", {{"path", "sub/s.json"}});
    c.change(dir);

    // The second open finds the store in memory by its name, whatever happened to the file.
    auto again = shell::store::open(app->app(), "sub/s.json");
    ASSERT_TRUE(again) << c.name;
    EXPECT_EQ(again->get("a"), Json(1)) << c.name << ": the store stays in memory";
    again->set("b", 2);
    auto saved = again->save();
    auto page_save = call(*app, "save", {{"rid", rid}});
    EXPECT_EQ(saved.has_value(), c.saves) << c.name;
    EXPECT_EQ(page_save.ok, c.saves) << c.name;
    // A removed file or folder is created again, and a config folder that is itself a link is
    // followed. Only a subfolder linking out of the folder is refused.
    if (c.saves) {
      EXPECT_EQ(store_test::parse_file(dir.folder() / "sub" / "s.json"), Json({{"a", 1}, {"b", 2}})) << c.name;
    } else {
      EXPECT_EQ(saved.error(), "store path \"sub/s.json\" is refused: it must be a relative path inside the "
                               "application's config folder");
      EXPECT_EQ(page_save.value, saved.error());
      // Only the "keep" file remains outside, so the refused save wrote nothing there.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path / "outside"), {}), 1) << c.name;
      EXPECT_FALSE(call(*app, "reload", {{"rid", rid}}).ok) << c.name << ": nor read from outside";
      EXPECT_FALSE(call(*app, "load", {{"path", "sub/t.json"}}).ok) << c.name << ": a new store is refused";
    }
  }
}

TEST(StorePlugin, EveryChangeIsAnnouncedWithItsFiveFields) {
  TempDir dir;
  auto app = store_test::store_app(dir);
  auto settings = shell::store::open(app->app(), "settings.json");
  ASSERT_TRUE(settings);
  settings->set("alarm_interval_ms", 5000);  // no page holds it yet
  Json rid = ok(*app, "load", {{"path", "settings.json"}});
  ok(*app, "set", {{"rid", rid}, {"key", "k"}, {"value", {{"deep", true}}}});
  ok(*app, "delete", {{"rid", rid}, {"key", "k"}});
  ok(*app, "delete", {{"rid", rid}, {"key", "k"}});  // removes nothing: no event
  // The page's events first: the main thread's own are delivered at once.
  EXPECT_TRUE(app->pump_until([&] { return change_events(*app).size() >= 3; }));
  // Erasing an absent key returns false and announces nothing.
  EXPECT_FALSE(settings->erase("absent"));
  EXPECT_TRUE(settings->erase("alarm_interval_ms"));
  EXPECT_TRUE(app->pump_until([&] { return change_events(*app).size() >= 4; }));
  // Pumps a little longer so that an extra event would show in the count.
  app->pump(50ms);  // and nothing more
  auto events = change_events(*app);
  // The first change was made before any page held the store, so its resourceId is null. The last
  // was made through C++ after the page loaded, and it carries the page's id.
  const Json expected[] = {
      {{"path", "settings.json"},
       {"resourceId", nullptr},
       {"key", "alarm_interval_ms"},
       {"value", 5000},
       {"exists", true}},
      {{"path", "settings.json"}, {"resourceId", rid}, {"key", "k"}, {"value", {{"deep", true}}}, {"exists", true}},
      {{"path", "settings.json"}, {"resourceId", rid}, {"key", "k"}, {"value", nullptr}, {"exists", false}},
      {{"path", "settings.json"},
       {"resourceId", rid},
       {"key", "alarm_interval_ms"},
       {"value", nullptr},
       {"exists", false}},
  };
  ASSERT_EQ(events.size(), std::size(expected));
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i], expected[i]) << i;
}

TEST(StorePlugin, ClosingForgetsTheIdButNotTheStore) {
  TempDir dir;
  // Uses a context with an ACL and the resources group, so that "plugin:resources|close" can be
  // called.
  shell::testing::HeadlessApp app(store_test::context_with_acl(), dir.path,
                                  {shell::store::plugin(), shell::builtins::resources_group()});
  Json rid = ok(app, "load", {{"path", "settings.json"}});
  ok(app, "set", {{"rid", rid}, {"key", "k"}, {"value", 1}});
  auto closed = app.call("plugin:resources|close", {{"rid", rid}});
  ASSERT_TRUE(closed);
  EXPECT_TRUE(closed->ok) << closed->value.dump();
  auto stale = call(app, "get", {{"rid", rid}, {"key", "k"}});
  EXPECT_EQ(stale.value, "resource id " + rid.dump() + " is not an open store");
  // Closing drops only the id: the store stays loaded with its entries.
  EXPECT_EQ(ok(app, "get_store", {{"path", "settings.json"}}).is_null(), false) << "still loaded";

  auto store = shell::store::open(app.app(), "settings.json");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->get("k"), Json(1));
  Json again = ok(app, "get_store", {{"path", "settings.json"}});
  // A later lookup hands out a fresh id.
  EXPECT_NE(again, rid) << "ids are not reused";
  EXPECT_EQ(ok(app, "get", {{"rid", again}, {"key", "k"}}), Json::array({1, true}));
}

// Counts the renames onto one file name in a folder: one per save.
class SaveCounter {
 public:
  // The folder is created first so the watch can be placed before the store makes it. Every save
  // ends with a rename onto the file name, which IN_MOVED_TO reports.
  SaveCounter(const std::filesystem::path& folder, std::string name) : name_(std::move(name)) {
    std::filesystem::create_directories(folder);
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
  }
  ~SaveCounter() { close(fd_); }
  SaveCounter(const SaveCounter&) = delete;
  SaveCounter& operator=(const SaveCounter&) = delete;

  // Drains every pending event and adds the matching renames to the running total. The descriptor
  // is non-blocking, so read returns -1 once no event is left.
  int count() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) return count_;
      // Events vary in length: a header followed by len bytes of name, padded with NULs.
      for (char* p = buffer; p < buffer + got;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        // len is zero for events that name no file, so those are skipped.
        if (event->len && name_ == event->name) ++count_;
        p += sizeof(inotify_event) + event->len;
      }
    }
  }

 private:
  std::string name_;
  int fd_;
  int count_ = 0;
};

TEST(StorePlugin, ABurstOfChangesIsSavedOnceAfterTheLast) {
  TempDir dir;
  auto app = store_test::store_app(dir);
  SaveCounter saves(dir.folder(), "settings.json");
  auto store = shell::store::open(app->app(), "settings.json");
  ASSERT_TRUE(store);

  // Fifty changes in quick succession are coalesced into one delayed save, which writes the last
  // value.
  for (int i = 0; i < 50; ++i) store->set("k", i);
  app->pump(400ms);
  EXPECT_EQ(saves.count(), 1);
  EXPECT_EQ(store_test::parse_file(dir.settings()), Json({{"k", 49}}));

  // Spaced out for longer than the delay: each change restarts it. A machine
  // that stalls past the delay between two changes spoils a round, so retry.
  bool restarted = false;
  // A gap over 90 ms between changes counts as a stall that may have let the delayed save run
  // between them. Such a round is not checked, and up to five rounds are tried.
  for (int round = 0; round < 5 && !restarted; ++round) {
    int before = saves.count();
    bool spoiled = false;
    auto last = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i) {
      std::this_thread::sleep_for(30ms);
      store->set("k", 100 * round + i);
      auto now = std::chrono::steady_clock::now();
      spoiled = spoiled || now - last > 90ms;
      last = now;
    }
    app->pump(400ms);
    if (spoiled) continue;
    EXPECT_EQ(saves.count() - before, 1);
    // Only the round's eighth value, 100 * round + 7, reaches the file.
    EXPECT_EQ(store_test::parse_file(dir.settings()), Json({{"k", 100 * round + 7}}));
    restarted = true;
  }
  EXPECT_TRUE(restarted) << "every round stalled";

  // An explicit save cancels the pending one.
  int before = saves.count();
  store->set("k", "explicit");
  ASSERT_TRUE(store->save());
  app->pump(400ms);
  // One rename for the explicit save and none after it, so the pending delayed save was cancelled.
  EXPECT_EQ(saves.count() - before, 1);

  // A page's change alone is saved too.
  Json rid = ok(*app, "load", {{"path", "settings.json"}});
  ok(*app, "set", {{"rid", rid}, {"key", "k"}, {"value", "from the page"}});
  app->pump(400ms);
  // Two saves since before: the explicit one and the delayed save for the page's change.
  EXPECT_EQ(saves.count() - before, 2);
  EXPECT_EQ(store_test::parse_file(dir.settings()), Json({{"k", "from the page"}}));
}

TEST(StorePlugin, TheEndOfTheProcessWritesWhatWaitsForItsDelayedSave) {
  TempDir dir;
  // broken.json is malformed, so its store opens empty.
  write_text(dir.folder() / "broken.json", "not a store");
  auto app = store_test::store_app(dir);
  SaveCounter saves(dir.folder(), "settings.json");
  auto store = shell::store::open(app->app(), "settings.json");
  auto broken = shell::store::open(app->app(), "broken.json");
  ASSERT_TRUE(store && broken);
  store->set("k", "before the end");

  // The plugin's exit hook writes the pending change at once, so the file holds it as soon as the
  // call returns.
  shell::store::plugin().exit(app->app());
  EXPECT_EQ(store_test::parse_file(dir.settings()), Json({{"k", "before the end"}}));
  EXPECT_EQ(saves.count(), 1);
  // Loaded but unchanged: its file stays as it was.
  EXPECT_EQ(read_text(dir.folder() / "broken.json"), "not a store");
  // Nothing is left waiting.
  app->pump(300ms);
  // The save at exit cancelled the delayed one, so no second rename follows.
  EXPECT_EQ(saves.count(), 1);
}

TEST(StorePlugin, ConcurrentChangesAndSavesLeaveTheLastValue) {
  TempDir dir;
  auto app = store_test::store_app(dir);
  auto store = shell::store::open(app->app(), "settings.json");
  ASSERT_TRUE(store);
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Each thread opens the same name and so shares the one store.
      auto mine = shell::store::open(app->app(), "settings.json");
      for (int i = 0; i < 25; ++i) {
        mine->set("k", "thread " + std::to_string(t) + " step " + std::to_string(i));
        mine->set("t" + std::to_string(t), i);
        auto saved = mine->save();
        EXPECT_TRUE(saved) << saved.error();
      }
    });
  // Destroying the jthreads joins them, so every thread's saves have ended.
  threads.clear();
  // Gives any delayed save time to finish before the file is read.
  app->pump(300ms);
  auto file = store_test::parse_file(dir.settings());
  ASSERT_TRUE(file.is_object()) << read_text(dir.settings()).value_or("<missing>");
  // Whatever the threads' order, the file ends with the value in memory.
  EXPECT_EQ(file["k"], store->get("k"));
  // Each thread's own key holds its last step, 24.
  for (int t = 0; t < 8; ++t) EXPECT_EQ(file["t" + std::to_string(t)], 24);
}

}  // namespace
