/*
 * Tests the dialog plug-in. It covers argument checking for the message, ask, confirm, open and
 * save commands, and the parse functions that turn JSON into option structs. It also covers
 * extension_pattern, which builds a case-insensitive glob for a filter, and pick_file, which must
 * run off the main thread and asks a FilePicker registered with the application. The DialogApp
 * fixture makes a HeadlessApp without plug-ins and hands each call straight to the plug-in's
 * handle. Its Resolver copies the answer into a local, so only answers given before handle returns
 * are seen.
 */
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "shell/dialog.hpp"
#include "shell/testing.hpp"
#include "shell/owned.hpp"

namespace {

using shell::Json;
using shell::dialog::MessageKind;

struct DialogApp : ::testing::Test {
  shell::testing::TempDir dir{"dialog-test"};
  // No plug-in list is passed, so the dialog plug-in is reached only through the fixture's call().
  shell::testing::HeadlessApp headless{shell::testing::minimal_context("org.example.shell-test", "Demo"), dir.path};

  // Hands one call to the plug-in, as the channel does; the answer comes back at once
  // when the call is refused.
  std::optional<shell::testing::Answer> call(std::string_view command, Json args) {
    // If the plug-in does not resolve before handle returns, this stays empty. The tests assert
    // that it is set.
    std::optional<shell::testing::Answer> answer;
    // The Resolver captures `answer` by reference, so it must not be called after call() returns.
    shell::Invoke invoke{headless.app(),
                         "plugin:dialog|" + std::string(command),
                         std::move(args),
                         "main",
                         "main",
                         {shell::Page::Kind::remote, "https://dispatch.orvinet.example/"},
                         {},
                         shell::Resolver([&](bool ok, Json value) { answer = {ok, std::move(value)}; })};
    // The plug-in receives the bare command name. The "plugin:dialog|" prefix appears only in the
    // Invoke's name field.
    shell::dialog::plugin().handle(command, std::move(invoke));
    return answer;
  }
};

using DialogCommands = DialogApp;
using PickFile = DialogApp;

TEST_F(DialogCommands, RejectMalformedArgumentsWithTheirText) {
  struct Case {
    const char* command;
    Json args;
    const char* rejection;
  };
  // This is a valid filter, so in the case holding {audio, 5} the reported index is 1, the second
  // element.
  const Json audio = {{"name", "Audio"}, {"extensions", {"mp3"}}};
  // Filter errors name the filter's index. Extensions must be non-empty strings with no path or
  // glob characters and no leading dot. For open, defaultPath must be absolute, while save also
  // takes a bare file name; save still refuses a relative path with a directory and "..". "prompt"
  // is not a command of this plug-in.
  const Case cases[] = {
      {"message", Json::object(),
       "invalid args `message` for command `message`: command message missing required key message"},
      {"message", {{"message", 5}},
       "invalid args `message` for command `message`: invalid type: integer `5`, expected a string"},
      {"message", {{"message", "x"}, {"title", {"a"}}},
       "invalid args `title` for command `message`: invalid type: sequence, expected a string"},
      {"ask", Json::array(), "invalid args for command `ask`: invalid type: sequence, expected a map"},
      {"ask", {{"message", "x"}, {"kind", "question"}},
       "invalid args `kind` for command `ask`: unknown kind \"question\", expected \"info\", \"warning\" or "
       "\"error\""},
      {"confirm", {{"message", "x"}, {"okLabel", true}},
       "invalid args `okLabel` for command `confirm`: invalid type: boolean `true`, expected a string"},
      {"confirm", {{"message", "x"}, {"cancelLabel", 1.5}},
       "invalid args `cancelLabel` for command `confirm`: invalid type: floating point `1.5`, expected a string"},
      {"open", "audio", "invalid args for command `open`: invalid type: string \"audio\", expected a map"},
      {"open", {{"filters", "mp3"}},
       "invalid args `filters` for command `open`: invalid type: string \"mp3\", expected a sequence of filters"},
      {"open", {{"filters", {audio, 5}}},
       "invalid args `filters` for command `open`: filter 1: invalid type: integer `5`, expected a map with name "
       "and extensions"},
      {"open", {{"filters", {{{"extensions", {"mp3"}}}}}},
       "invalid args `filters` for command `open`: filter 0: `name` must be a string"},
      {"open", {{"filters", {{{"name", "Audio"}, {"extensions", Json::array()}}}}},
       "invalid args `filters` for command `open`: filter 0: `extensions` must be a non-empty sequence of strings"},
      {"open", {{"filters", {{{"name", "Audio"}, {"extensions", {"mp3", 3}}}}}},
       "invalid args `filters` for command `open`: filter 0: invalid type: integer `3`, expected an extension "
       "string"},
      {"open", {{"filters", {{{"name", "Audio"}, {"extensions", {"*.mp3"}}}}}},
       "invalid args `filters` for command `open`: filter 0: extension \"*.mp3\" must not hold any of / \\ * ? [ ]"},
      {"open", {{"filters", {{{"name", "Audio"}, {"extensions", {".mp3"}}}}}},
       "invalid args `filters` for command `open`: filter 0: extension \".mp3\" must not start with \".\""},
      {"save", {{"filters", {{{"name", "Audio"}, {"extensions", {""}}}}}},
       "invalid args `filters` for command `save`: filter 0: extension \"\" is empty"},
      {"open", {{"multiple", "yes"}},
       "invalid args `multiple` for command `open`: invalid type: string \"yes\", expected a boolean"},
      {"open", {{"directory", 1}},
       "invalid args `directory` for command `open`: invalid type: integer `1`, expected a boolean"},
      {"open", {{"defaultPath", "alarm.wav"}},
       "invalid args `defaultPath` for command `open`: expected an absolute path, got \"alarm.wav\""},
      {"save", {{"defaultPath", "sounds/alarm.wav"}},
       "invalid args `defaultPath` for command `save`: expected an absolute path or a file name, got "
       "\"sounds/alarm.wav\""},
      {"save", {{"defaultPath", ".."}},
       "invalid args `defaultPath` for command `save`: expected an absolute path or a file name, got \"..\""},
      {"save", {{"title", 1}}, "invalid args `title` for command `save`: invalid type: integer `1`, expected a string"},
      {"prompt", Json::object(), "command prompt not found in plugin dialog"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.command, c.args);
    ASSERT_TRUE(answer) << c.command << " " << c.args.dump();
    EXPECT_FALSE(answer->ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(answer->value, c.rejection) << c.command << " " << c.args.dump();
  }
}

// Well-formed calls pass the check and reach the dialog, which a headless
// application does not have.
TEST_F(DialogCommands, AcceptWellFormedArguments) {
  struct Case {
    const char* command;
    Json args;
  };
  // Null counts as absent for optional keys and unknown keys are ignored. A multi-dot extension
  // such as "tar.gz" is allowed, and so is an empty filter list for save.
  const Case cases[] = {
      {"message", {{"message", "Hallo"}}},
      {"message", {{"message", ""}, {"title", nullptr}, {"kind", "error"}, {"unknown", 1}}},
      {"ask", {{"message", "Weiter?"}, {"title", "Frage"}, {"kind", "warning"}, {"okLabel", "Ja"},
               {"cancelLabel", "Nein"}}},
      {"confirm", {{"message", "Sicher?"}, {"kind", "info"}}},
      {"open", Json::object()},
      {"open", {{"title", "Datei"}, {"filters", {{{"name", "Audio"}, {"extensions", {"mp3", "tar.gz"}}}}},
                {"defaultPath", "/tmp"}, {"multiple", true}, {"directory", false}}},
      {"open", {{"filters", nullptr}, {"defaultPath", nullptr}, {"multiple", nullptr}}},
      {"save", {{"defaultPath", "export.json"}, {"filters", Json::array()}}},
      {"save", {{"defaultPath", "/tmp/export.json"}}},
  };
  for (const auto& c : cases) {
    auto answer = call(c.command, c.args);
    ASSERT_TRUE(answer) << c.command << " " << c.args.dump();
    // A headless application has no native dialogs, so each well-formed call is rejected with this
    // fixed text. Receiving it shows the call got past argument checking.
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->value, "native dialogs are not available in this application")
        << c.command << " " << c.args.dump();
  }
}

TEST(DialogForms, ReadMessageOptions) {
  // The second argument names the command being parsed.
  auto full = shell::dialog::parse_message_options(
      {{"message", "Text"}, {"title", "Titel"}, {"kind", "warning"}, {"okLabel", "Ja"}, {"cancelLabel", "Nein"}},
      "ask");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->message, "Text");
  EXPECT_EQ(full->title, "Titel");
  EXPECT_EQ(full->kind, MessageKind::warning);
  EXPECT_EQ(full->ok_label, "Ja");
  EXPECT_EQ(full->cancel_label, "Nein");

  // With only a message, the title defaults to empty, the kind to info and both labels to absent.
  auto bare = shell::dialog::parse_message_options({{"message", "Text"}}, "message");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->title, "");
  EXPECT_EQ(bare->kind, MessageKind::info);
  EXPECT_FALSE(bare->ok_label);
  EXPECT_FALSE(bare->cancel_label);

  auto error = shell::dialog::parse_message_options({{"message", "Text"}, {"kind", "error"}}, "message");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, MessageKind::error);
}

TEST(DialogForms, ReadFileOptions) {
  auto open = shell::dialog::parse_open_options(
      {{"title", "Alarm"},
       {"filters", {{{"name", "Audio"}, {"extensions", {"mp3", "wav"}}}, {{"name", "Alles"}, {"extensions", {"x"}}}}},
       {"defaultPath", "/home/user/Musik"},
       {"multiple", true},
       {"directory", true}});
  ASSERT_TRUE(open) << open.error();
  EXPECT_EQ(open->title, "Alarm");
  ASSERT_EQ(open->filters.size(), 2u);
  EXPECT_EQ(open->filters[0].name, "Audio");
  EXPECT_EQ(open->filters[0].extensions, (std::vector<std::string>{"mp3", "wav"}));
  EXPECT_EQ(open->filters[1].name, "Alles");
  EXPECT_EQ(open->default_path, std::filesystem::path("/home/user/Musik"));
  EXPECT_TRUE(open->multiple);
  EXPECT_TRUE(open->directory);

  // Parsing an empty object gives no filters, no default path and both flags false.
  auto plain = shell::dialog::parse_open_options(Json::object());
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->filters.empty());
  EXPECT_FALSE(plain->default_path);
  EXPECT_FALSE(plain->multiple);
  EXPECT_FALSE(plain->directory);

  // For save, a bare file name is kept as the default path unchanged.
  auto save = shell::dialog::parse_save_options({{"defaultPath", "bericht.txt"}});
  ASSERT_TRUE(save) << save.error();
  EXPECT_EQ(save->default_path, std::filesystem::path("bericht.txt"));
}

TEST(ExtensionPattern, FoldsEveryLetter) {
  struct Case {
    const char* extension;
    const char* pattern;
  };
  // Each letter becomes a bracket of its lower- and upper-case forms, and digits and dots stay as
  // they are, so "7z" gives "*.7[zZ]". For a title-case letter, the bracket also holds the letter
  // itself.
  const Case cases[] = {
      {"mp3", "*.[mM][pP]3"},
      {"FLAC", "*.[fF][lL][aA][cC]"},
      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"7z", "*.7[zZ]"},
      {"\xc3\xa4u", "*.[\xc3\xa4\xc3\x84][uU]"},  // äu
      {"\xc7\x85", "*.[\xc7\x86\xc7\x84\xc7\x85]"},  // title-case ǅ: lower, upper and itself
  };
  for (const auto& c : cases) EXPECT_EQ(shell::dialog::extension_pattern(c.extension), c.pattern) << c.extension;
}

// The names a filter for "mp3" lists, by POSIX globbing and by GTK's own matcher.
TEST(ExtensionPattern, ListsNamesInAnyCaseAndNoOthers) {
  struct Case {
    const char* name;
    bool listed;
  };
  const Case cases[] = {
      {"alarm.mp3", true},  {"ALARM.MP3", true},  {"Alarm.Mp3", true}, {"a.b.mP3", true},
      {".mp3", true},       {"alarm.mp4", false}, {"alarm.mp3.txt", false}, {"alarmmp3", false},
      {"alarm.wav", false},
  };
  // For "mp3" this is "*.[mM][pP]3", which the first ExtensionPattern test checks.
  auto pattern = shell::dialog::extension_pattern("mp3");
  // A new GtkFileFilter starts with a floating reference. g_object_ref_sink makes it a full
  // reference, which Ref then adopts.
  auto owned = shell::Ref<GtkFileFilter>::adopt(GTK_FILE_FILTER(g_object_ref_sink(gtk_file_filter_new())));
  auto* filter = owned.get();
  gtk_file_filter_add_pattern(filter, pattern.c_str());
  for (const auto& c : cases) {
    // With flags 0, "*" also matches a leading dot, so ".mp3" counts as listed.
    EXPECT_EQ(fnmatch(pattern.c_str(), c.name, 0) == 0, c.listed) << c.name;
    // Only the display name is filled in and flagged, so GTK matches the pattern against the name
    // alone.
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = c.name;
    EXPECT_EQ(gtk_file_filter_filter(filter, &info) != FALSE, c.listed) << "GTK: " << c.name;
  }
}

TEST_F(PickFile, RefusesTheMainThread) {
  bool asked = false;
  // Here pick_file is called on the test's own thread and refused as the main thread. The error
  // comes back before the picker runs, so `asked` stays false.
  headless.manage(shell::dialog::FilePicker{[&](const shell::dialog::OpenOptions&) {
    asked = true;
    return std::expected<std::optional<std::filesystem::path>, std::string>(std::nullopt);
  }});
  auto picked = shell::dialog::pick_file(headless.app(), {});
  ASSERT_FALSE(picked);
  EXPECT_EQ(picked.error(), "pick_file must not be called on the main thread");
  EXPECT_FALSE(asked);
}

TEST_F(PickFile, AsksTheStandInOnTheCallingThread) {
  std::optional<std::thread::id> asked_on;
  std::string asked_title;
  // The picker records the thread it runs on and the title it receives, so the test can check both
  // after the join.
  headless.manage(shell::dialog::FilePicker{[&](const shell::dialog::OpenOptions& options) {
    asked_on = std::this_thread::get_id();
    asked_title = options.title;
    return std::expected<std::optional<std::filesystem::path>, std::string>(std::filesystem::path("/x/a.wav"));
  }});
  std::expected<std::optional<std::filesystem::path>, std::string> picked;
  std::thread::id worker;
  shell::dialog::OpenOptions options;
  options.title = "Titel";
  std::thread thread([&] {
    worker = std::this_thread::get_id();
    picked = shell::dialog::pick_file(headless.app(), options);
  });
  // The join comes before reading the captured values, so the worker's writes are visible here.
  thread.join();
  ASSERT_TRUE(picked) << picked.error();
  EXPECT_EQ(*picked, std::filesystem::path("/x/a.wav"));
  EXPECT_EQ(asked_on, worker);
  EXPECT_EQ(asked_title, "Titel");
}

TEST_F(PickFile, FailsWithoutNativeDialogs) {
  // No FilePicker is registered here, so pick_file, even off the main thread, reports that native
  // dialogs are missing.
  std::expected<std::optional<std::filesystem::path>, std::string> picked;
  std::thread([&] { picked = shell::dialog::pick_file(headless.app(), {}); }).join();
  ASSERT_FALSE(picked);
  EXPECT_EQ(picked.error(), "native dialogs are not available in this application");
}

}  // namespace
