// pick_alarm_sound through the channel and the dispatcher, with a stand-in for
// the file dialog and the real settings store.

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "commands/commands.hpp"
#include "lib/dispatcher.hpp"
#include "shell/dialog.hpp"
#include "store_support.hpp"

namespace {

using shell::Json;
using shell::dialog::OpenOptions;
using Picked = std::expected<std::optional<std::filesystem::path>, std::string>;
using namespace store_test;

// Answers every dialog with `answer` and keeps what it was asked.
struct Picker {
  // Each copy of the callback handed to the application shares the asked vector through the shared
  // pointer, so the test can read every request afterwards; the answer is copied when stand_in is
  // called.
  Picked answer;
  std::shared_ptr<std::vector<OpenOptions>> asked = std::make_shared<std::vector<OpenOptions>>();
  shell::dialog::FilePicker stand_in() const {
    return {[answer = answer, asked = asked](const OpenOptions& options) {
      asked->push_back(options);
      return answer;
    }};
  }
};

struct PickAlarmSound : ::testing::Test {
  TempDir dir;

  // Builds a fresh application over the same folder each time, so a later one reads what an
  // earlier one saved.
  std::unique_ptr<shell::testing::HeadlessApp> app(const Picker& picker) {
    auto headless = store_app(dir, vardello::dispatch);
    headless->manage(picker.stand_in());
    return headless;
  }
};

TEST_F(PickAlarmSound, CancelAnswersNullAndKeepsTheEarlierPath) {
  const std::string before = "{\n  \"alarm_interval_ms\": 1000,\n  \"alarm_sound_path\": \"/musik/alt.wav\"\n}";
  write_text(dir.settings(), before);
  // An empty optional means the dialog was cancelled: the command answers null and leaves the file
  // byte for byte as it was.
  Picker cancel{std::optional<std::filesystem::path>{}};
  auto headless = app(cancel);

  auto answer = headless->call("pick_alarm_sound");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->value, nullptr);
  EXPECT_EQ(read_text(dir.settings()), before);
  EXPECT_EQ(headless->call("get_alarm_sound")->value, "/musik/alt.wav");

  // The dialog the user saw.
  ASSERT_EQ(cancel.asked->size(), 1u);
  const auto& options = cancel.asked->front();
  EXPECT_EQ(options.title, "Alarm-Sound auswählen");
  ASSERT_EQ(options.filters.size(), 1u);
  EXPECT_EQ(options.filters[0].name, "Audio-Dateien");
  EXPECT_EQ(options.filters[0].extensions, (std::vector<std::string>{"mp3", "wav", "ogg", "flac"}));
  EXPECT_FALSE(options.default_path);
  EXPECT_FALSE(options.multiple);
  EXPECT_FALSE(options.directory);
}

// The chosen path is stored and answered as text, nothing checked: none of these files exists.
TEST_F(PickAlarmSound, StoresAndAnswersTheChosenPath) {
  struct Case {
    std::string chosen;
    std::string text;
  };
  // Paths go through unchanged, but a byte that is not valid UTF-8 becomes U+FFFD, one replacement
  // per byte, as the last case shows with two.
  const Case cases[] = {
      {"/home/nutzer/Musik/Alarm Ton.MP3", "/home/nutzer/Musik/Alarm Ton.MP3"},
      {"/home/nutzer/Töne/gong.flac", "/home/nutzer/Töne/gong.flac"},
      {"/home/nutzer/kein-sound.txt", "/home/nutzer/kein-sound.txt"},
      {"/home/nutzer/T\xf6ne/alarm.wav", "/home/nutzer/T\xef\xbf\xbdne/alarm.wav"},  // Latin-1 byte: U+FFFD
      {"/tmp/a\xff\xfe.ogg", "/tmp/a\xef\xbf\xbd\xef\xbf\xbd.ogg"},
  };
  for (const auto& c : cases) {
    Picker pick{std::optional<std::filesystem::path>(c.chosen)};
    auto headless = app(pick);
    auto answer = headless->call("pick_alarm_sound");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok) << answer->value;
    EXPECT_EQ(answer->value, c.text);
    EXPECT_EQ(parse_file(dir.settings()), Json({{"alarm_sound_path", c.text}}));
    EXPECT_EQ(headless->call("get_alarm_sound")->value, c.text);
    // The application goes before its folder is removed, so each case starts without a settings
    // file and stores only the path.
    headless.reset();
    std::filesystem::remove_all(dir.path);
  }
}

TEST_F(PickAlarmSound, BackslashesAndQuotesRoundTripThroughTheFile) {
  const std::string chosen = R"(/musik/C:\Alarme\"laut" 'neu'.wav)";
  {
    Picker pick{std::optional<std::filesystem::path>(chosen)};
    auto headless = app(pick);
    auto answer = headless->call("pick_alarm_sound");
    ASSERT_TRUE(answer && answer->ok);
    EXPECT_EQ(answer->value, chosen);
  }
  // In the JSON text each backslash is doubled and each double quote escaped, while single quotes
  // stay as they are; the block has ended the first application before the file is read.
  EXPECT_EQ(read_text(dir.settings()),
            "{\n  \"alarm_sound_path\": \"/musik/C:\\\\Alarme\\\\\\\"laut\\\" 'neu'.wav\"\n}");
  // A new process reads the same text back.
  Picker unused{std::optional<std::filesystem::path>{}};
  auto next = app(unused);
  EXPECT_EQ(next->call("get_alarm_sound")->value, chosen);
}

TEST_F(PickAlarmSound, StoreFailuresAfterAChoice) {
  Picker pick{std::optional<std::filesystem::path>("/musik/alarm.wav")};

  // Without the store plug-in the store cannot be opened.
  {
    // Without the store plug-in, store::open fails, and the command answers with that same error
    // behind its prefix.
    shell::testing::HeadlessApp headless(context_with_acl(), dir.path, {}, vardello::dispatch);
    headless.manage(pick.stand_in());
    auto opened = shell::store::open(headless.app(), "settings.json");
    ASSERT_FALSE(opened);
    auto answer = headless.call("pick_alarm_sound");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->value, "Store-Fehler: " + opened.error());
  }

  // A file where the store's folder should be: saving fails, the choice stays in memory.
  write_text(dir.folder(), "kein Ordner");
  auto headless = app(pick);
  auto answer = headless->call("pick_alarm_sound");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  auto store = shell::store::open(headless->app(), "settings.json");
  ASSERT_TRUE(store);
  auto saved = store->save();
  ASSERT_FALSE(saved);
  EXPECT_EQ(answer->value, "Speichern fehlgeschlagen: " + saved.error());
  EXPECT_EQ(headless->call("get_alarm_sound")->value, "/musik/alarm.wav");
  EXPECT_EQ(read_text(dir.folder()), "kein Ordner");
}

// Two dialogs open at once: each answers its own choice, the one closed last is stored.
TEST_F(PickAlarmSound, TwoPicksAtOnceTheLaterAnswerWins) {
  std::promise<void> first_open, second_answered;
  auto first_opened = first_open.get_future();
  auto second_done = second_answered.get_future().share();
  std::mutex mutex;
  int dialogs = 0;
  auto headless = store_app(dir, vardello::dispatch);
  // The mutex guards the dialog count. The first dialog signals that it is open, then waits with
  // the lock released until the second call has finished, so the second dialog closes first and is
  // stored first.
  headless->manage(shell::dialog::FilePicker{[&](const OpenOptions&) -> Picked {
    std::unique_lock lock(mutex);
    if (++dialogs == 1) {
      first_open.set_value();
      lock.unlock();
      second_done.wait();
      return std::filesystem::path("/musik/zuerst-geoeffnet.wav");
    }
    return std::filesystem::path("/musik/zuerst-geschlossen.wav");
  }});

  vardello::CommandResult first, second;
  std::thread early([&] { first = vardello::pick_alarm_sound(headless->app()); });
  first_opened.wait();
  std::thread late([&] { second = vardello::pick_alarm_sound(headless->app()); });
  // The second call completes while the first dialog is still open, so its path is already on
  // disk.
  late.join();
  EXPECT_EQ(parse_file(dir.settings()), Json({{"alarm_sound_path", "/musik/zuerst-geschlossen.wav"}}));
  // Releasing the first dialog lets the first call store its path over the second's, and
  // get_alarm_sound then answers it too.
  second_answered.set_value();
  early.join();

  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, "/musik/zuerst-geoeffnet.wav");
  EXPECT_EQ(*second, "/musik/zuerst-geschlossen.wav");
  EXPECT_EQ(parse_file(dir.settings()), Json({{"alarm_sound_path", "/musik/zuerst-geoeffnet.wav"}}));
  EXPECT_EQ(headless->call("get_alarm_sound")->value, "/musik/zuerst-geoeffnet.wav");
}

}  // namespace
