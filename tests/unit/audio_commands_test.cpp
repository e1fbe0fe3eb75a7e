// play_alarm and stop_alarm on a headless application with the settings store. Nothing here
// reaches a sound device: the files that are accepted are no sounds, so their playbacks end at
// the decoder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "commands/commands.hpp"
#include "store_support.hpp"

namespace {

namespace fs = std::filesystem;

// Each test gets a temporary folder, an app started by app_with, and its own alarm state whose
// playing flag records whether playback started.
class AlarmCommands : public testing::Test {
 protected:
  // Writes settings.json holding `sound` as "alarm_sound_path" (raw JSON), or no file at all.
  shell::testing::HeadlessApp& app_with(const std::optional<std::string>& sound) {
    if (sound) store_test::write_text(dir_.settings(), R"({"alarm_sound_path": )" + *sound + "}");
    app_ = store_test::store_app(dir_);
    return *app_;
  }
  // Quotes a path as a JSON string literal so it can be written into the settings file.
  static std::string json_string(const fs::path& path) { return shell::Json(path.string()).dump(); }

  store_test::TempDir dir_;
  std::unique_ptr<shell::testing::HeadlessApp> app_;
  vardello::AlarmState state_;
};

struct Refused {
  const char* name;
  std::optional<std::string> stored;  // raw JSON; {dir} stands for the test's folder
};

// Names the case in test listings.
void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }

class PlayAlarmRefuses : public AlarmCommands, public testing::WithParamInterface<Refused> {};

TEST_P(PlayAlarmRefuses, WithoutAnExistingSound) {
  std::optional<std::string> stored = GetParam().stored;
  if (stored) {
    const auto at = stored->find("{dir}");
    // Replaces the five-character marker "{dir}" with the test's folder, once.
    if (at != std::string::npos) stored->replace(at, 5, dir_.path.string());
  }
  // Created in every case, so that dangling_link has a link whose target never exists.
  fs::create_symlink(dir_.path / "gone.wav", dir_.path / "dangling.wav");
  auto& app = app_with(stored);
  const auto answer = vardello::play_alarm(app.app(), state_);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Kein Custom-Sound gesetzt");
  // A refused call must not start playback.
  EXPECT_FALSE(state_.playing->load());
  // The stored path stays as it was.
  const auto kept = shell::store::open(app.app(), "settings.json")->get("alarm_sound_path");
  // Only presence is compared, not content: a null or numeric value also counts as present.
  EXPECT_EQ(kept.has_value(), stored.has_value());
}

// The refused cases: no file, a value that is not a string, a missing file, a link to a missing
// target, an embedded NUL and an empty string.
const Refused refused[] = {
    {"no_settings_file", std::nullopt},
    {"path_is_a_number", "42"},
    {"path_is_null", "null"},
    {"file_deleted", R"("{dir}/deleted.wav")"},
    {"dangling_link", R"("{dir}/dangling.wav")"},
    {"nul_in_path", R"("{dir}\u0000/x")"},
    {"empty_path", R"("")"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlayAlarmRefuses, testing::ValuesIn(refused),
                         [](const auto& info) { return std::string(info.param.name); });

class PlayAlarmAccepts : public AlarmCommands, public testing::WithParamInterface<const char*> {};

// Only existence is checked before playback starts, so a folder, a file that is not a sound and a
// link to it are all accepted, and the flag is raised at once.
TEST_P(PlayAlarmAccepts, AnyExistingEntryAndAnswersNull) {
  const auto folder = dir_.path / "folder";
  fs::create_directory(folder);
  std::ofstream(dir_.path / "text.mp3") << "not a sound";
  fs::create_symlink(dir_.path / "text.mp3", dir_.path / "link.mp3");
  auto& app = app_with(json_string(dir_.path / GetParam()));
  const auto answer = vardello::play_alarm(app.app(), state_);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_TRUE(state_.playing->load());
}

INSTANTIATE_TEST_SUITE_P(Entries, PlayAlarmAccepts, testing::Values("folder", "text.mp3", "link.mp3"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

TEST_F(AlarmCommands, StopAlarmAnswersNullAndClearsTheFlagEvenWithNothingPlaying) {
  // Stopping from either flag state succeeds with null and leaves the flag down.
  for (const bool before : {false, true}) {
    state_.playing->store(before);
    const auto answer = vardello::stop_alarm(state_);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->is_null());
    EXPECT_FALSE(state_.playing->load());
  }
}

}  // namespace
