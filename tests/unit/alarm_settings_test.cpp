// The alarm settings in "settings.json": get_alarm_interval, set_alarm_interval,
// get_alarm_sound, clear_alarm_sound and read_alarm_sound_path.

#include <thread>
#include <vector>

#include "commands/commands.hpp"
#include "commands/settings.hpp"
#include "store_support.hpp"

namespace {

using shell::Json;
using store_test::read_text;
using store_test::TempDir;
using store_test::write_text;
using vardello::CommandResult;

// Each fixture owns its own temporary folder, so every case starts from its own settings file. The
// file is written before store_app runs so that the store loads it at start.
struct Fixture {
  TempDir dir;
  std::unique_ptr<shell::testing::HeadlessApp> headless;
  // `file`: the content of "settings.json" before the application starts; nothing: no file.
  explicit Fixture(std::optional<std::string> file = std::nullopt) {
    if (file) write_text(dir.settings(), *file);
    headless = store_test::store_app(dir);
  }
  const shell::AppHandle& app() const { return headless->app(); }
  // Reads the raw file text, so tests can tell whether a read left the bytes unchanged or a save
  // wrote them in a given layout.
  std::optional<std::string> file() const { return read_text(dir.settings()); }
};

// Renders a success as its JSON text, so a null answer reads "null", and a failure as "error: "
// followed by the message.
std::string value_text(const CommandResult& result) { return result ? result->dump() : "error: " + result.error(); }

TEST(AlarmSettings, AFreshSystemReadsTheDefaultsAndWritesNothing) {
  Fixture f;
  // With no file, the interval falls back to 2500 and the sound to null. Nothing is saved, so the
  // identifier's folder is never created.
  EXPECT_EQ(value_text(vardello::get_alarm_interval(f.app())), "2500");
  EXPECT_EQ(value_text(vardello::get_alarm_sound(f.app())), "null");
  EXPECT_EQ(vardello::read_alarm_sound_path(f.app()), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(f.dir.folder()));
}

TEST(AlarmSettings, IntervalReadsOnlyANonNegativeInteger) {
  struct Case {
    std::string file;
    std::string expected;
  };
  // Any value that is not a JSON unsigned integer fitting 64 bits gives the default.
  // 18446744073709551615 (2^64 − 1) is read but one more is not, and 2500.0 is refused though its
  // value is whole. A missing key, text after the object, or an array as the root also give the
  // default.
  std::vector<Case> cases;
  // The stored value as it stands in the file, and what is read from it.
  for (auto [value, expected] : std::initializer_list<std::pair<const char*, const char*>>{
           {"5000", "5000"},
           {"0", "0"},
           {"1", "1"},
           {"18446744073709551615", "18446744073709551615"},
           {"18446744073709551616", "2500"},
           {"2500.0", "2500"},
           {"5000.5", "2500"},
           {"5e3", "2500"},
           {"-1", "2500"},
           {R"("5000")", "2500"},
           {"null", "2500"},
           {"true", "2500"},
           {"[5000]", "2500"},
           {"{}", "2500"},
       })
    cases.push_back({std::string(R"({"alarm_interval_ms": )") + value + "}", expected});
  cases.push_back({R"({"other": 5000})", "2500"});
  cases.push_back({R"({"alarm_interval_ms": 5000} trailing)", "2500"});
  cases.push_back({R"([5000])", "2500"});
  for (const auto& c : cases) {
    Fixture f(c.file);
    EXPECT_EQ(value_text(vardello::get_alarm_interval(f.app())), c.expected) << c.file;
    EXPECT_EQ(f.file(), c.file) << "reading changes nothing";
  }
}

TEST(AlarmSettings, SoundPathCountsOnlyAsAString) {
  struct Case {
    std::string file;
    std::optional<std::string> expected;
  };
  // Any string counts as the path, even an empty one or one naming no file. Any other type, a
  // missing key, or text that is not a single JSON object gives nothing, and get_alarm_sound then
  // answers null. In the second row, the JSON escape and the C++ escape denote the same character.
  const Case cases[] = {
      {R"({"alarm_sound_path": "/home/u/Musik/alarm.mp3"})", "/home/u/Musik/alarm.mp3"},
      {R"({"alarm_sound_path": "C:\\Users\\J\u00f6rg\\alarm.mp3"})", "C:\\Users\\J\u00f6rg\\alarm.mp3"},
      {R"({"alarm_sound_path": "/no/such/file.mp3"})", "/no/such/file.mp3"},
      {R"({"alarm_sound_path": ""})", ""},
      {R"({"alarm_sound_path": 5})", std::nullopt},
      {R"({"alarm_sound_path": null})", std::nullopt},
      {R"({"alarm_sound_path": ["/a.mp3"]})", std::nullopt},
      {R"({"alarm_sound_path": {"path": "/a.mp3"}})", std::nullopt},
      {R"({"other": "/a.mp3"})", std::nullopt},
      {R"({"alarm_sound_path": "/a.mp3"}, {})", std::nullopt},
  };
  for (const auto& c : cases) {
    Fixture f(c.file);
    EXPECT_EQ(vardello::read_alarm_sound_path(f.app()), c.expected) << c.file;
    EXPECT_EQ(value_text(vardello::get_alarm_sound(f.app())), c.expected ? Json(*c.expected).dump() : "null") << c.file;
    EXPECT_EQ(f.file(), c.file) << "reading changes nothing";
  }
}

TEST(AlarmSettings, SetIntervalStoresItInTheFileForm) {
  Fixture f;
  // Zero and the largest 64-bit value both round-trip. Each save writes the whole object
  // pretty-printed with a two-space indent and no final newline.
  for (std::uint64_t interval : {5000ull, 0ull, 18446744073709551615ull}) {
    EXPECT_EQ(value_text(vardello::set_alarm_interval(f.app(), interval)), "null");
    EXPECT_EQ(value_text(vardello::get_alarm_interval(f.app())), std::to_string(interval));
    EXPECT_EQ(f.file(), "{\n  \"alarm_interval_ms\": " + std::to_string(interval) + "\n}");
  }
  // A later run reads what this one saved.
  f.headless = store_test::store_app(f.dir);
  EXPECT_EQ(value_text(vardello::get_alarm_interval(f.app())), "18446744073709551615");
}

TEST(AlarmSettings, ClearSoundOnAFreshSystemWritesAnEmptyObject) {
  Fixture f;
  EXPECT_EQ(value_text(vardello::clear_alarm_sound(f.app())), "null");
  // An empty object is written as "{}" with no line break.
  EXPECT_EQ(f.file(), "{}");
}

TEST(AlarmSettings, ClearSoundRemovesOnlyThePath) {
  // The path is removed even when it is not a string, and the other keys keep their values.
  Fixture f(R"({"alarm_sound_path": 7, "alarm_interval_ms": 4000, "theme": "dark"})");
  EXPECT_EQ(value_text(vardello::clear_alarm_sound(f.app())), "null");
  EXPECT_EQ(store_test::parse_file(f.dir.settings()), Json({{"alarm_interval_ms", 4000}, {"theme", "dark"}}));
  EXPECT_EQ(value_text(vardello::get_alarm_sound(f.app())), "null");
  EXPECT_EQ(value_text(vardello::get_alarm_interval(f.app())), "4000");
}

TEST(AlarmSettings, ExtraKeysSurviveEverySave) {
  const Json extra = {{"theme", "dark"}, {"nested", {{"list", Json::array({1, "zwei", nullptr})}}}, {"f", 2.5}};
  Json file = extra;
  file["alarm_interval_ms"] = 100;
  file["alarm_sound_path"] = "/a.mp3";
  Fixture f(file.dump());
  // Each save writes back the whole object, so unknown keys, nested arrays and floats return
  // unchanged; only the path removed by the clear is gone.
  ASSERT_TRUE(vardello::set_alarm_interval(f.app(), 200));
  ASSERT_TRUE(vardello::clear_alarm_sound(f.app()));
  ASSERT_TRUE(vardello::set_alarm_interval(f.app(), 300));
  Json expected = extra;
  expected["alarm_interval_ms"] = 300;
  EXPECT_EQ(store_test::parse_file(f.dir.settings()), expected);
}

TEST(AlarmSettings, AMalformedFileIsReplacedAtTheNextChange) {
  const std::string malformed = R"({"alarm_interval_ms": 4000, "theme": "dark"} and more)";
  Fixture f(malformed);
  // Trailing text makes the whole file unreadable, so neither stored key is seen. The file stays
  // as it is until a save replaces it with only the new key, and "theme" is lost.
  EXPECT_EQ(value_text(vardello::get_alarm_interval(f.app())), "2500");
  EXPECT_EQ(value_text(vardello::get_alarm_sound(f.app())), "null");
  EXPECT_EQ(f.file(), malformed);
  ASSERT_TRUE(vardello::set_alarm_interval(f.app(), 6000));
  EXPECT_EQ(f.file(), "{\n  \"alarm_interval_ms\": 6000\n}");
}

TEST(AlarmSettings, AFailedSaveKeepsTheValueInMemoryOnly) {
  Fixture f;
  // The identifier's folder is a file, so nothing can be created under it.
  write_text(f.dir.folder(), "not a folder");
  const std::string failed = "Speichern fehlgeschlagen: Not a directory (os error 20)";
  // The save fails with the OS message after the German prefix. The next read still answers the
  // new value, so the store keeps it in memory, and the blocking file is left intact.
  EXPECT_EQ(value_text(vardello::set_alarm_interval(f.app(), 7000)), "error: " + failed);
  EXPECT_EQ(value_text(vardello::get_alarm_interval(f.app())), "7000");
  EXPECT_EQ(value_text(vardello::clear_alarm_sound(f.app())), "error: " + failed);
  EXPECT_EQ(read_text(f.dir.folder()), "not a folder");
}

TEST(AlarmSettings, AStoreThatCannotBeOpened) {
  TempDir dir;
  // No store plug-in is registered: reading and changing the interval both report the store error,
  // while both sound readers answer as if no path were set.
  shell::testing::HeadlessApp without_store(shell::testing::minimal_context("de.orvinet.vardello", "Vardello"), dir.path);
  const std::string failed = "error: Store-Fehler: the store plug-in is not registered";
  EXPECT_EQ(value_text(vardello::get_alarm_interval(without_store.app())), failed);
  EXPECT_EQ(value_text(vardello::set_alarm_interval(without_store.app(), 5000)), failed);
  EXPECT_EQ(value_text(vardello::clear_alarm_sound(without_store.app())), failed);
  EXPECT_EQ(value_text(vardello::get_alarm_sound(without_store.app())), "null");
  EXPECT_EQ(vardello::read_alarm_sound_path(without_store.app()), std::nullopt);
}

TEST(AlarmSettings, ConcurrentSetsLeaveTheLastValueInMemoryAndFile) {
  Fixture f;
  std::vector<std::jthread> threads;
  // Eight threads each set twenty intervals and clear the sound on every fifth step. Clearing the
  // vector destroys the jthreads, which joins them all before the file is read.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        auto done = vardello::set_alarm_interval(f.app(), 1000 * t + i);
        EXPECT_TRUE(done) << done.error();
        if (i % 5 == 0) {
          EXPECT_TRUE(vardello::clear_alarm_sound(f.app()));
        }
      }
    });
  threads.clear();
  auto file = store_test::parse_file(f.dir.settings());
  ASSERT_TRUE(file.is_object()) << f.file().value_or("<missing>");
  // The file holds exactly the interval that memory holds and no sound path, so no interleaving
  // left file and memory apart.
  EXPECT_EQ(file, Json({{"alarm_interval_ms", vardello::get_alarm_interval(f.app()).value()}}));
}

}  // namespace
