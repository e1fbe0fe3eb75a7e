/*
 * Tests the path helpers as plain functions, then the path, app and resources command groups
 * behind a headless app. The fixture makes a temporary folder, named by process id, as the app's
 * base. It grants a fixed list of commands and sends each call through the app's channel, so an
 * answer reflects the ACL check, argument decoding and the group's handler together. The last test
 * hands a command straight to a group's handler, with no app, for a command the group lacks.
 */
#include <glib.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builtins/group.hpp"
#include "builtins/path.hpp"
#include "shell/testing.hpp"

namespace {

namespace paths = shell::paths;
using shell::Json;

TEST(BuiltinsPath, Normalize) {
  // An empty path becomes ".", and repeated slashes fold. "." parts drop, ".." removes the part
  // before it or stays at the front of a relative path, ".." above the root stays at the root, and
  // a trailing slash is kept.
  const std::pair<const char*, const char*> rows[] = {
      {"", "."},
      {".", "."},
      {"./", "./"},
      {"/", "/"},
      {"//", "/"},
      {"/a//b/./c/../d/", "/a/b/d/"},
      {"a/b/../../..", ".."},
      {"../a/../../b", "../../b"},
      {"/../..", "/"},
      {"/a/..", "/"},
      {"a/..", "."},
      {"a/", "a/"},
      {"a b/ü/./x", "a b/ü/x"},
  };
  for (auto [in, out] : rows) EXPECT_EQ(paths::normalize(in), out) << in;
}

TEST(BuiltinsPath, JoinAndResolve) {
  using V = std::vector<std::string>;
  // join skips empty parts and normalizes the result. An absolute later part is appended rather
  // than restarting the path, and no parts at all give ".".
  const std::pair<V, const char*> joins[] = {
      {{}, "."},
      {{"", ""}, "."},
      {{"a", "", "b"}, "a/b"},
      {{"a", "../b"}, "b"},
      {{"/a", "/b"}, "/a/b"},
      {{"a/", "b/"}, "a/b/"},
      {{"..", "x"}, "../x"},
  };
  for (const auto& [in, out] : joins) EXPECT_EQ(paths::join(in), out);

  // resolve starts from "/work" as the current folder, restarts at an absolute part, drops a
  // trailing slash and never climbs above "/".
  const std::pair<V, const char*> resolves[] = {
      {{}, "/work"},
      {{"a"}, "/work/a"},
      {{"a", "/b", "c"}, "/b/c"},
      {{"/a/", "b/"}, "/a/b"},
      {{"../.."}, "/"},
      {{"/", ""}, "/"},
      {{"x", "..", "y"}, "/work/y"},
  };
  for (const auto& [in, out] : resolves) EXPECT_EQ(paths::resolve(in, "/work"), out);
}

TEST(BuiltinsPath, Parts) {
  struct Row {
    const char* path;
    const char* dirname;
    const char* basename;
    const char* extname;
    bool absolute;
  };
  // dirname and basename ignore a trailing slash. extname takes the end of the base name from its
  // last dot: "x/a.tar.gz" gives ".gz" and "dir/.a.b" gives ".b", while ".profile" and ".." give
  // nothing and "a." gives ".".
  const Row rows[] = {
      {"/a/b.txt", "/a", "b.txt", ".txt", true},
      {"/a/b/", "/a", "b", "", true},
      {"a", ".", "a", "", false},
      {"", ".", "", "", false},
      {"/", "/", "", "", true},
      {"/a", "/", "a", "", true},
      {"a//b", "a", "b", "", false},
      {"x/a.tar.gz", "x", "a.tar.gz", ".gz", false},
      {".profile", ".", ".profile", "", false},
      {"dir/.a.b", "dir", ".a.b", ".b", false},
      {"a.", ".", "a.", ".", false},
      {"..", ".", "..", "", false},
      {"./ä ö.Mp3", ".", "ä ö.Mp3", ".Mp3", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(paths::dirname(r.path), r.dirname);
    EXPECT_EQ(paths::basename(r.path), r.basename);
    EXPECT_EQ(paths::extname(r.path), r.extname);
    EXPECT_EQ(paths::is_absolute(r.path), r.absolute);
  }
  EXPECT_EQ(paths::basename("/a/b.txt", ".txt"), "b");
  EXPECT_EQ(paths::basename("/a/.txt", ".txt"), ".txt");  // nothing would be left
  // The suffix is cut only when the base name ends with it.
  EXPECT_EQ(paths::basename("/a/b.txt", ".md"), "b.txt");
}

// Each test builds a fresh headless app over its own folder; TearDown destroys the app before the
// folder is removed.
class BuiltinsPathGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("builtins-path-" + std::to_string(getpid()));
    std::filesystem::create_directories(root_);
    auto context = shell::testing::minimal_context("org.example.shell-test", "Demo");
    // The close command, every path command and the listed app commands are allowed for this
    // origin; app_hide is not among them, which the ACL check below relies on.
    std::vector<std::string> granted{"plugin:resources|close"};
    for (const char* c : {"resolve_directory", "resolve", "join", "normalize", "dirname", "extname", "basename",
                          "is_absolute"})
      granted.push_back(std::string("plugin:path|") + c);
    for (const char* c : {"version", "name", "identifier", "shell_version", "bundle_type", "register_listener",
                          "remove_listener"})
      granted.push_back(std::string("plugin:app|") + c);
    context.acl = shell::testing::allow(granted, "https://app.shell.example/*");
    // All three groups are installed in one app, so the resources close command and the app
    // commands are reachable next to the path commands.
    app_ = std::make_unique<shell::testing::HeadlessApp>(
        std::move(context), root_,
        std::vector<shell::Plugin>{shell::builtins::path_group(), shell::builtins::app_group(),
                                   shell::builtins::resources_group()});
  }
  void TearDown() override {
    app_.reset();
    std::filesystem::remove_all(root_);
  }

  shell::testing::Answer call(const std::string& command, Json args = Json::object()) {
    auto answer = app_->call(command, std::move(args));
    EXPECT_TRUE(answer.has_value()) << command;
    // A call with no answer is recorded as a failure and turned into a not-ok answer, so the value
    // checks still run.
    return answer.value_or(shell::testing::Answer{false, "no answer"});
  }

  std::filesystem::path root_;
  std::unique_ptr<shell::testing::HeadlessApp> app_;
};

TEST_F(BuiltinsPathGroup, CommandsAnswerThroughTheChannel) {
  const std::string config = (root_ / "config").string();
  struct Row {
    const char* command;
    Json args;
    Json value;
  };
  // config, data and cache resolve below the folder given to the app, and the app-specific ones
  // add the identifier. The log, home and temp folders follow GLib's user folders instead.
  const Row rows[] = {
      {"resolve_directory", {{"directory", "config"}}, config},
      {"resolve_directory", {{"directory", "appConfig"}}, config + "/org.example.shell-test"},
      {"resolve_directory", {{"directory", "appData"}}, (root_ / "data" / "org.example.shell-test").string()},
      {"resolve_directory", {{"directory", "appCache"}}, (root_ / "cache" / "org.example.shell-test").string()},
      {"resolve_directory", {{"directory", "appLog"}},
       std::string(g_get_user_state_dir()) + "/org.example.shell-test/logs"},
      {"resolve_directory", {{"directory", "home"}}, g_get_home_dir()},
      {"resolve_directory", {{"directory", "temp"}}, g_get_tmp_dir()},
      {"join", {{"paths", {"a", "b/../c"}}}, "a/c"},
      {"resolve", {{"paths", {"/x", "y"}}}, "/x/y"},
      {"normalize", {{"path", "/a/./b/"}}, "/a/b/"},
      {"dirname", {{"path", "/a/b"}}, "/a"},
      {"extname", {{"path", "a.wav"}}, ".wav"},
      {"basename", {{"path", "/a/b.wav"}, {"ext", ".wav"}}, "b"},
      {"is_absolute", {{"path", "a"}}, false},
  };
  for (const auto& r : rows) {
    auto answer = call(std::string("plugin:path|") + r.command, r.args);
    EXPECT_TRUE(answer.ok) << r.command << ": " << answer.value.dump();
    EXPECT_EQ(answer.value, r.value) << r.command << " " << r.args.dump();
  }
}

TEST_F(BuiltinsPathGroup, BadArgumentsNameTheCommandAndTheArgument) {
  struct Row {
    const char* command;
    Json args;
    const char* error;
  };
  // Decoding errors name the argument and the command; other failures carry only their own
  // message, as the unknown directory and missing resource rows show.
  const Row rows[] = {
      {"plugin:path|join", Json::object(),
       "invalid args `paths` for command `join`: command join missing required key paths"},
      {"plugin:path|join", {{"paths", {"a", 1}}},
       "invalid args `paths` for command `join`: invalid type: sequence, expected a sequence of strings"},
      {"plugin:path|dirname", {{"path", 5}},
       "invalid args `path` for command `dirname`: invalid type: integer `5`, expected a string"},
      {"plugin:path|resolve_directory", {{"directory", "desktop"}}, "unknown base directory `desktop`"},
      {"plugin:resources|close", {{"rid", 99}}, "no resource with resource id 99"},
      {"plugin:app|register_listener", {{"event", "x"}},
       "invalid args `handler` for command `register_listener`: command register_listener missing required key "
       "handler"},
  };
  for (const auto& r : rows) {
    auto answer = call(r.command, r.args);
    EXPECT_FALSE(answer.ok) << r.command;
    EXPECT_EQ(answer.value, r.error) << r.command;
  }
}

TEST_F(BuiltinsPathGroup, AppAnswersTheIdentityAndResourcesClose) {
  EXPECT_EQ(call("plugin:app|version").value, "1.0.0");
  EXPECT_EQ(call("plugin:app|name").value, "Demo");
  EXPECT_EQ(call("plugin:app|identifier").value, "org.example.shell-test");
  EXPECT_EQ(call("plugin:app|shell_version").value, "0.1.0");
  EXPECT_EQ(call("plugin:app|bundle_type").value, nullptr);
  EXPECT_TRUE(call("plugin:app|register_listener", {{"event", "back-button"}, {"handler", 4}}).ok);
  EXPECT_TRUE(call("plugin:app|remove_listener", {{"event", "back-button"}, {"handler", 4}}).ok);

  // Not granted: refused before any group sees it.
  auto hidden = call("plugin:app|app_hide");
  EXPECT_FALSE(hidden.ok);
  EXPECT_EQ(hidden.value, "Command plugin:app|app_hide not allowed by ACL");

  // shell::resources gives the app's resource table, the one the close command acts on; get
  // returns the held object only when asked for the type it was added as.
  auto& table = shell::resources(app_->app());
  auto held = std::make_shared<int>(7);
  auto rid = table.add(held);
  EXPECT_EQ(table.get<int>(rid), held);
  EXPECT_EQ(table.get<double>(rid), nullptr);  // another type is not found
  EXPECT_TRUE(call("plugin:resources|close", {{"rid", rid}}).ok);
  EXPECT_EQ(table.get<int>(rid), nullptr);
  EXPECT_EQ(held.use_count(), 1);  // the table let go
  EXPECT_NE(table.add(held), rid);  // ids are not reused
}

// The group's handler is called directly with an Invoke that has no app; it must have answered by
// the time handle returns, since answer is checked right after.
TEST(BuiltinsGroup, UnknownCommandOfARegisteredGroup) {
  auto p = shell::builtins::path_group();
  std::optional<std::pair<bool, Json>> answer;
  p.handle("no_such_command", shell::Invoke{{}, "plugin:path|no_such_command", Json::object(), "main", "main", {}, {},
                                           shell::Resolver([&](bool ok, Json v) { answer.emplace(ok, v); })});
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->first);
  EXPECT_EQ(answer->second, "command no_such_command not found in plugin path");
}

}  // namespace
