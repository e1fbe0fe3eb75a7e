/*
 * Tests the autostart helpers that write, read and remove a desktop-entry file for an executable,
 * and the autostart plug-in built on them. Each test gets a fresh temporary folder from SetUp:
 * entries land under its config folder and fake executables under bin, and TearDown removes the
 * whole folder. Written entries are read back two ways. A GLib key file gives the Exec line, whose
 * field codes are then undone before it is split by shell rules; GIO's desktop app info gives its
 * own command line. Both must yield exactly the executable path and its arguments. The plug-in
 * tests drive enable, disable and is_enabled through a headless app, either by channel calls or by
 * calling the plug-in's handler directly and pumping until its task answers.
 */
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "shell/autostart.hpp"
#include "shell/testing.hpp"
#include "shell/owned.hpp"

namespace {

namespace fs = std::filesystem;
using namespace shell::autostart;

// Fixture that gives each test its own temporary folder; entries and executables both live below
// it, so removing it in TearDown undoes everything a test wrote.
class AutostartEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_dir_make_tmp replaces XXXXXX with a unique name and creates the folder, or returns null on
    // failure; CString frees the returned string, so the path is copied into root_ by constructing
    // an fs::path from it.
    shell::CString made(g_dir_make_tmp("autostart-test-XXXXXX", nullptr));
    // A fatal failure in SetUp keeps the test body from running with an empty root_.
    ASSERT_NE(made, nullptr);
    root_ = made.get();
  }
  void TearDown() override { fs::remove_all(root_); }

  // Every entry from this fixture has the name Demo, its file from entry_file under root_/config,
  // and the single argument --minimized, so the tests vary only the executable and, once, the
  // arguments.
  Entry entry_for(const fs::path& executable) const {
    return {entry_file(root_ / "config", "Demo"), "Demo", executable, {"--minimized"}};
  }

  // A real executable file at `relative` below the test folder.
  fs::path make_executable(const std::string& relative) const {
    // relative may hold slashes, blanks, quotes and non-ASCII text; each slash makes a nested
    // folder, which create_directories makes before the file is written.
    fs::path path = root_ / "bin" / relative;
    fs::create_directories(path.parent_path());
    // The temporary ofstream writes a shell header and closes at the end of the statement, before
    // the mode is changed.
    std::ofstream(path) << "#!/bin/sh\n";
    // owner_all replaces the mode with read, write and execute for the owner only, so the path
    // names an executable file for GIO's lookup.
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  // Absolute path of the current test's temporary folder, set in SetUp.
  fs::path root_;
};

// Undoes the field-code layer: "%%" is a literal percent sign, and an entry
// of ours holds no other field code.
std::string expand_field_codes(const std::string& exec) {
  std::string out;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '%') {
      // A percent sign not followed by another is reported as a failure, but the loop still skips
      // it and keeps the next character: "a%%b" becomes "a%b", while "%f" fails the expectation
      // and leaves "f".
      EXPECT_TRUE(i + 1 < exec.size() && exec[i + 1] == '%') << "field code in " << exec;
      ++i;
    }
    out += exec[i];
  }
  return out;
}

// Splits the Exec value with GLib's shell-style parser after field codes are undone, so quoting
// and backslash escapes are applied. A parse failure records a test failure and yields an empty
// vector, which then mismatches any expected argument list.
std::vector<std::string> parse_argv(const std::string& exec) {
  gint argc = 0;
  gchar** argv = nullptr;
  GError* error = nullptr;
  if (!g_shell_parse_argv(expand_field_codes(exec).c_str(), &argc, &argv, &error)) {
    ADD_FAILURE() << "Exec does not parse: " << error->message << ": " << exec;
    g_error_free(error);
    return {};
  }
  // argv holds argc strings; they are copied into the vector before g_strfreev frees the array and
  // every string in it.
  std::vector<std::string> out(argv, argv + argc);
  g_strfreev(argv);
  return out;
}

// The Exec value after the key file's own unescaping.
std::string key_file_exec(const fs::path& file) {
  shell::Owned<GKeyFile, g_key_file_unref> keys(g_key_file_new());
  EXPECT_TRUE(g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, nullptr));
  // g_key_file_get_string undoes the key file's own escapes, leaving only the field-code and
  // quoting layers for parse_argv.
  shell::CString exec(g_key_file_get_string(keys.get(), "Desktop Entry", "Exec", nullptr));
  EXPECT_NE(exec, nullptr);
  shell::CString enabled(g_key_file_get_string(keys.get(), "Desktop Entry", "X-GNOME-Autostart-enabled", nullptr));
  // Every entry written by enable must carry this key set to true; checking it here makes every
  // caller of this helper check it too.
  EXPECT_STREQ(enabled.get(), "true");
  // A missing Exec gives an empty string, which g_shell_parse_argv refuses as empty, so parse_argv
  // reports it.
  return exec ? exec.get() : "";
}

// Each name puts characters that shell quoting, key-file escaping or field codes treat specially
// into a folder or file name. The written Exec line must come back as exactly the executable path
// plus --minimized through both readers.
TEST_F(AutostartEntry, AwkwardPathsRunExactlyThatPath) {
  const std::vector<std::string> names = {
      "plain/vardello",
      "with blanks/and  two  blanks",
      " leading and trailing /x ",
      "double\"quote/and'single'",
      "dollar $HOME/${PATH}/$(id)",
      "back`tick`/`id`",
      "back\\slash/\\\\two\\n",
      "percent %f %u %%/100%",
      "reserved ;&|<>~*?#()[]=/x",
      "Zürich ✓ 日本/ümlaut",
      "%/\"$`\\ %%\"",
  };
  for (const auto& name : names) {
    // Labels any failure with the name being tried, since all names share one loop.
    SCOPED_TRACE(name);
    auto executable = make_executable(name);
    auto entry = entry_for(executable);
    // enable returns a value-or-error; the test stops at the first name it refuses, since the
    // checks after it would read a file that is not there.
    ASSERT_TRUE(enable(entry).has_value());

    EXPECT_EQ(parse_argv(key_file_exec(entry.file)), (std::vector<std::string>{executable, "--minimized"}));

    // GIO's reader of desktop entries sees the same command line.
    auto info = shell::Ref<GDesktopAppInfo>::adopt(g_desktop_app_info_new_from_filename(entry.file.c_str()));
    if (name.find('%') == std::string::npos) {
      // GIO looks for the program before it expands field codes, so it only
      // finds a path without percent signs.
      ASSERT_TRUE(info);
    }
    // For names with a percent sign GIO may not build an app info, so its command line and name
    // are checked only when it does.
    if (info) {
      EXPECT_EQ(parse_argv(g_app_info_get_commandline(G_APP_INFO(info.get()))),
                (std::vector<std::string>{executable, "--minimized"}));
      // GIO reports the entry name given in entry_for.
      EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info.get())), "Demo");
    }
    EXPECT_EQ(is_enabled(entry), true);
  }
}

// Paths with a control character, bytes that are not UTF-8, or a relative path must be refused:
// the error names the executable's path, no file appears, and is_enabled stays false. None of
// these paths exists on disk.
TEST_F(AutostartEntry, RefusesWhatCannotBeWrittenSafely) {
  const std::vector<std::string> paths = {
      "/opt/new\nline/vardello", "/opt/tab\there",  "/opt/cr\rhere",      "/opt/bell\x07",
      "/opt/del\x7f",            "/opt/c1\u0085x",  "/opt/bad\xff utf8", "relative/vardello",
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    auto entry = entry_for(path);
    auto written = enable(entry);
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().find("executable's path"), std::string::npos) << written.error();
    EXPECT_FALSE(fs::exists(entry.file));
    EXPECT_EQ(is_enabled(entry), false);
  }
  // A valid executable with a line break in an argument is refused with a different message, so
  // arguments are checked apart from the path.
  auto entry = entry_for(make_executable("ok"));
  entry.args = {"--line\nbreak"};
  auto written = enable(entry);
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().find("control character"), std::string::npos) << written.error();
}

// Checks repeated calls both ways: a second enable replaces the entry, and a second disable of a
// missing file still succeeds.
TEST_F(AutostartEntry, EnableDisableRoundTrip) {
  auto entry = entry_for(make_executable("vardello"));
  // Before any write there is no file, which reads as disabled.
  EXPECT_EQ(is_enabled(entry), false);
  ASSERT_TRUE(enable(entry).has_value());
  EXPECT_EQ(is_enabled(entry), true);
  ASSERT_TRUE(enable(entry).has_value());  // again: replaces the entry
  EXPECT_EQ(is_enabled(entry), true);
  ASSERT_TRUE(disable(entry).has_value());
  // disable removes only the file; its folder stays, which the emptiness check below relies on.
  EXPECT_FALSE(fs::exists(entry.file));
  EXPECT_EQ(is_enabled(entry), false);
  EXPECT_TRUE(disable(entry).has_value());  // nothing left to remove
  // No temporary file stays behind from the atomic write.
  EXPECT_TRUE(fs::is_empty(entry.file.parent_path()));
}

// Hand-written files at the same path show how is_enabled reads other contents. Only a [Desktop
// Entry] group counts. Hidden=true or X-GNOME-Autostart-enabled=false switches the entry off, and
// Hidden=true wins over an enabled key set to true. A value that is not a boolean is ignored, and
// text that is no key file reads as off.
TEST_F(AutostartEntry, SwitchedOffEntriesReportFalse) {
  struct Row {
    const char* text;
    bool enabled;
  };
  const Row rows[] = {
      {"[Desktop Entry]\nType=Application\nExec=/bin/true\n", true},
      {"[Desktop Entry]\nExec=/bin/true\nX-GNOME-Autostart-enabled=true\n", true},
      {"[Desktop Entry]\nExec=/bin/true\nHidden=false\n", true},
      {"[Desktop Entry]\nExec=/bin/true\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=/bin/true\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nExec=/bin/true\nX-GNOME-Autostart-enabled=true\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=/bin/true\nHidden=maybe\n", true},  // not a boolean: ignored
      {"[Other Group]\nExec=/bin/true\n", false},
      {"this is no desktop entry\n", false},
  };
  auto entry = entry_for(make_executable("vardello"));
  // enable is never called here, so the file's folder is created by hand before writing.
  fs::create_directories(entry.file.parent_path());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // The temporary ofstream truncates the file on each row, so each row is read alone.
    std::ofstream(entry.file) << row.text;
    EXPECT_EQ(is_enabled(entry), row.enabled);
  }
}

// Through the plug-in, the entry file takes the app's product name from the context, and Exec
// points at the running test binary.
TEST_F(AutostartEntry, PluginNamesTheEntryAfterTheProductAndRunsThisExecutable) {
  auto context = shell::testing::minimal_context("org.example.shell-test", "Demo");
  // Only the three autostart commands are granted, for pages of this origin.
  context.acl = shell::testing::allow(
      {"plugin:autostart|enable", "plugin:autostart|disable", "plugin:autostart|is_enabled"}, "https://app.shell.example/*");
  // The headless app gets root_ as its base, which is why the entry appears below
  // root_/config/autostart.
  shell::testing::HeadlessApp app(std::move(context), root_, {plugin({.args = {"--minimized"}})});

  const fs::path file = root_ / "config" / "autostart" / "Demo.desktop";
  // Each call must answer ok; a missing answer yields a null Json, which then fails the comparison
  // at the caller.
  auto call = [&](const char* command) {
    auto answer = app.call(std::string("plugin:autostart|") + command);
    EXPECT_TRUE(answer && answer->ok) << (answer ? answer->value.dump() : "no answer");
    return answer ? answer->value : shell::Json();
  };
  EXPECT_EQ(call("is_enabled"), false);
  // enable and disable answer null on success.
  EXPECT_EQ(call("enable"), nullptr);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(parse_argv(key_file_exec(file)),
            (std::vector<std::string>{fs::read_symlink("/proc/self/exe"), "--minimized"}));
  EXPECT_EQ(call("is_enabled"), true);
  EXPECT_EQ(call("disable"), nullptr);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(call("is_enabled"), false);
}

// Options given to plugin() set the entry's name. An unknown command is refused with a message
// that names it and the plug-in. The plug-in is not installed in the app; init and handle are
// called on it directly.
TEST_F(AutostartEntry, OptionsNameTheEntry) {
  auto p = plugin({.args = {}, .app_name = "Other Name"});
  shell::testing::HeadlessApp app(shell::testing::minimal_context("org.example.shell-test", "Demo"), root_, {});
  ASSERT_TRUE(p.init(app.app()).has_value());
  // Answers arrive from a task, so they are waited for.
  auto handle = [&](const char* command) {
    // answer and mutex are shared pointers because the resolver lambda copies them and may still
    // run after this call to handle has given up and returned.
    auto answer = std::make_shared<std::optional<shell::testing::Answer>>();
    auto mutex = std::make_shared<std::mutex>();
    p.handle(command, shell::Invoke{app.app(), std::string("plugin:autostart|") + command, shell::Json::object(),
                                    "main", "main", {}, {}, shell::Resolver([=](bool ok, shell::Json value) {
                                      std::lock_guard lock(*mutex);
                                      *answer = shell::testing::Answer{ok, std::move(value)};
                                    })});
    // Up to 500 rounds of a 10 ms pump, about five seconds. The lock is held only while answer is
    // read, never while pumping, so the resolver can store its result in between.
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard lock(*mutex);
        if (*answer) return **answer;
      }
      app.pump(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no answer to " << command;
    // A failed wait answers not ok, so the caller's checks on ok fail too.
    return shell::testing::Answer{false, nullptr};
  };
  EXPECT_TRUE(handle("enable").ok);
  EXPECT_TRUE(fs::exists(root_ / "config" / "autostart" / "Other Name.desktop"));
  // toggle is not a command of this plug-in.
  auto unknown = handle("toggle");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, "command toggle not found in plugin autostart");
}

}  // namespace
