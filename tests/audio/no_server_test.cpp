// The playback thread with no sound server and no sound card (run under with_pulse.sh
// --no-server), and a server that starts later. The tests run in this order in one process.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <thread>

#include "captured_stderr.hpp"
#include "commands/commands.hpp"
#include "commands/playback.hpp"
#include "fixtures.hpp"
#include "recorder.hpp"
#include "shell/store.hpp"
#include "shell/testing.hpp"

namespace {

using namespace std::chrono_literals;
using audio_test::Clock;

TEST(NoSoundServer, PlaybackEndsAtOnceWithoutADevice) {
  const auto path = audio_test::fixture("play1.wav");
  const auto called = Clock::now();
  vardello::alarm_playback_thread(path, std::make_shared<std::atomic<bool>>(true));
  const auto took = Clock::now() - called;
  EXPECT_LT(took, 2s);
  std::printf("without a device the playback ended after %.0f ms\n",
              std::chrono::duration<double, std::milli>(took).count());
}

TEST(NoSoundServer, PlayAlarmAnswersAtOnce) {
  const auto root = std::filesystem::path(std::getenv("HOME")) / "commands";
  shell::testing::HeadlessApp app(shell::testing::minimal_context("de.orvinet.vardello", "Vardello"), root, {shell::store::plugin()});
  audio_test::store_sound_path(*app.app().app_config_dir(), audio_test::fixture("play1.wav"));
  vardello::AlarmState state;
  const auto called = Clock::now();
  const auto answer = vardello::play_alarm(app.app(), state);
  const auto took = Clock::now() - called;
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_LT(took, 500ms);
  // Its playback finds no device and ends; give it the time before the next test starts a server.
  std::this_thread::sleep_for(500ms);
}

std::ptrdiff_t thread_count() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
}

// Each play_alarm starts a playback thread that looks for every kind of output in turn; none of
// the audio libraries it goes through may print a word.
TEST(NoSoundServer, RepeatedPlayAlarmPrintsNothing) {
  const auto root = std::filesystem::path(std::getenv("HOME")) / "quiet";
  shell::testing::HeadlessApp app(shell::testing::minimal_context("de.orvinet.vardello", "Vardello"), root, {shell::store::plugin()});
  audio_test::store_sound_path(*app.app().app_config_dir(), audio_test::fixture("play1.wav"));
  vardello::AlarmState state;
  const auto threads_before = thread_count();
  audio_test::CapturedStderr captured;
  for (int i = 0; i < 20; ++i) {
    const auto answer = vardello::play_alarm(app.app(), state);
    ASSERT_TRUE(answer) << answer.error();
  }
  // The playback threads are detached: wait until they have all ended.
  const auto deadline = Clock::now() + 30s;
  while (thread_count() > threads_before && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_LE(thread_count(), threads_before) << "playback threads still running";
  EXPECT_EQ(captured.text(), "");
}

TEST(NoSoundServer, AServerStartedLaterIsFoundByTheNextPlayback) {
  const char* start = std::getenv("VD_PULSE_START");
  ASSERT_TRUE(start) << "run under with_pulse.sh --no-server";
  ASSERT_EQ(std::system(start), 0);
  const auto path = audio_test::fixture("play1.wav");
  audio_test::Recorder recorder;
  const auto called = Clock::now();
  vardello::alarm_playback_thread(path, std::make_shared<std::atomic<bool>>(true));
  const auto recording = recorder.until(Clock::now() + 200ms);
  EXPECT_NEAR(audio_test::sound_seconds(recording, called), 1.0, 0.05);
}

}  // namespace
