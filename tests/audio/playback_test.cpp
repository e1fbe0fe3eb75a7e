// The playback thread against a real sound server: what it plays is recorded from the null sink.

#include "commands/playback.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "captured_stderr.hpp"
#include "commands/commands.hpp"
#include "fixtures.hpp"
#include "recorder.hpp"
#include "shell/store.hpp"
#include "shell/testing.hpp"

namespace {

using namespace std::chrono_literals;
using audio_test::Clock;
namespace fs = std::filesystem;

// Milliseconds as a double, for the timings the tests print.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A playback thread whose end the test can see.
struct Playback {
  std::shared_ptr<std::atomic<bool>> playing;
  // Stored true only after end_time is written, so whoever loads true can then read end_time.
  std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
  Clock::time_point end_time{};
  std::thread thread;

  // The thread captures this, so a Playback must stay where it was built: it can be neither copied
  // nor moved, and the tests that keep several hold each one behind a unique_ptr.
  Playback(std::string path, std::shared_ptr<std::atomic<bool>> flag) : playing(std::move(flag)) {
    thread = std::thread([this, path = std::move(path)] {
      vardello::alarm_playback_thread(path, playing);
      end_time = Clock::now();
      ended->store(true);
    });
  }
  ~Playback() {
    // Destroying a joinable std::thread calls std::terminate, so a test that fails an assertion
    // early still waits here for the playback to end.
    if (thread.joinable()) thread.join();
  }
  // Waits for the thread to end, at most `limit`; false when it is still running.
  bool join_within(Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    while (!ended->load() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    if (!ended->load()) return false;
    thread.join();
    return true;
  }
};

std::shared_ptr<std::atomic<bool>> flag(bool value) { return std::make_shared<std::atomic<bool>>(value); }

struct Sound {
  const char* file;
  double seconds;  // of sound heard, within `tolerance`
  double tolerance;
  // Expected tone frequency, checked within 10 Hz.
  double hz;
  const char* name;
};

class PlaysOnce : public testing::TestWithParam<Sound> {};

// Each plays what it holds, and neither the decoder nor the output prints a word about it.
TEST_P(PlaysOnce, ToneAtTheMonitorThenTheThreadEnds) {
  const auto& sound = GetParam();
  const auto path = audio_test::fixture(sound.file);
  audio_test::Recorder recorder;
  audio_test::CapturedStderr captured;
  const auto called = Clock::now();
  Playback playback(path, flag(true));
  ASSERT_TRUE(playback.join_within(15s)) << "the playback thread did not end";
  // Reading the text restores fd 2, so only what was written during the playback is compared
  // below.
  const auto printed = captured.text();
  EXPECT_TRUE(playback.playing->load()) << "a playback that ran out must leave the flag alone";
  // The extra 200 ms lets the recording cover the sound's tail after the thread has ended.
  const auto recording = recorder.until(playback.end_time + 200ms);

  const auto onset = audio_test::first_sound(recording, called);
  const auto offset = audio_test::last_sound(recording, called);
  ASSERT_TRUE(onset && offset) << "nothing was heard";
  EXPECT_NEAR(audio_test::sound_seconds(recording, called), sound.seconds, sound.tolerance);
  // Skipping 100 ms at each edge keeps the start and end of the tone out of the frequency
  // estimate; for a 1 s tone that leaves about 800 ms.
  EXPECT_NEAR(audio_test::frequency(recording, *onset + 100ms, *offset - 100ms), sound.hz, 10.0);
  EXPECT_LT(*onset - called, 1s);
  // The thread lives on until its first check after the sound has run out.
  EXPECT_LT(playback.end_time - *offset, 500ms);
  EXPECT_EQ(printed, "");
  std::printf("%s: onset %.0f ms after the call, thread ended %.0f ms after the sound\n", sound.file,
              ms(*onset - called), ms(playback.end_time - *offset));
}

// The last field names each instance, e.g.
// Formats/PlaysOnce.ToneAtTheMonitorThenTheThreadEnds/wav.
INSTANTIATE_TEST_SUITE_P(Formats, PlaysOnce,
                         testing::Values(Sound{"play1.wav", 1.0, 0.05, 1000.0, "wav"},
                                         Sound{"play1.flac", 1.0, 0.05, 1000.0, "flac"},
                                         Sound{"play1.ogg", 1.0, 0.05, 1000.0, "ogg"},
                                         Sound{"play1.mp3", 1.0, 0.05, 1000.0, "mp3"},
                                         // Cut in half; its header still claims the whole length.
                                         Sound{"long_half.mp3", 5.0, 0.15, 440.0, "truncated_mp3"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Playback, StoringFalseSilencesWithinAPollPeriodAndABuffer) {
  const auto path = audio_test::fixture("play10.wav");
  audio_test::Recorder recorder;
  const auto playing = flag(true);
  const auto called = Clock::now();
  Playback playback(path, playing);
  // Lets the sound play for 1.5 s, so the stop falls while it is still audible.
  std::this_thread::sleep_for(1500ms);
  const auto stopped = Clock::now();
  playing->store(false);
  ASSERT_TRUE(playback.join_within(2s));
  const auto recording = recorder.until(stopped + 500ms);
  const auto offset = audio_test::last_sound(recording, called);
  ASSERT_TRUE(offset);
  // A last sound later than 200 ms before the stop shows the tone was still playing when the flag
  // was cleared.
  EXPECT_GT(*offset, stopped - 200ms) << "the sound ended before the stop";
  // 100 ms of polling and one buffer of about 21 ms; the rest is a generous margin.
  EXPECT_LT(*offset - stopped, 400ms);
  EXPECT_LT(playback.end_time - stopped, 400ms);
  std::printf("silent %.0f ms after the stop, thread ended after %.0f ms\n", ms(*offset - stopped),
              ms(playback.end_time - stopped));
}

TEST(Playback, OverlappingPlaybacksEachHaveAStreamAndOneStopEndsThemAll) {
  const auto path = audio_test::fixture("play10.wav");
  audio_test::Recorder recorder;
  const auto playing = flag(true);
  const auto called = Clock::now();
  std::vector<std::unique_ptr<Playback>> playbacks;
  for (int i = 0; i < 4; ++i) {
    // Starts are 2.5 s apart, so each later playback joins streams that are already sounding; all
    // four share one flag.
    if (i > 0) std::this_thread::sleep_for(2500ms);
    playbacks.push_back(std::make_unique<Playback>(path, playing));
  }
  std::this_thread::sleep_for(500ms);
  // 500 ms after the last start, every playback should hold its own server stream.
  EXPECT_EQ(audio_test::sink_inputs(), 4);
  const auto stopped = Clock::now();
  playing->store(false);
  // One store of false is seen by every thread, since they all poll the same flag.
  for (auto& p : playbacks) EXPECT_TRUE(p->join_within(2s));
  const auto recording = recorder.until(stopped + 500ms);
  const auto offset = audio_test::last_sound(recording, called);
  ASSERT_TRUE(offset);
  EXPECT_LT(*offset - stopped, 400ms);
  // Joined threads must have closed their streams too.
  EXPECT_EQ(audio_test::sink_inputs(), 0);
  std::printf("four playbacks silent %.0f ms after the stop\n", ms(*offset - stopped));
}

class PlaysNothing : public testing::TestWithParam<const char*> {};

TEST_P(PlaysNothing, ThreadEndsAtOnceAndAllIsSilent) {
  const auto path = audio_test::fixture(GetParam());
  audio_test::Recorder recorder;
  const auto called = Clock::now();
  Playback playback(path, flag(true));
  ASSERT_TRUE(playback.join_within(1s));
  const auto recording = recorder.until(called + 500ms);
  EXPECT_FALSE(audio_test::first_sound(recording, called));
}

// Each of these paths should end the thread within 1 s without any sound.
INSTANTIATE_TEST_SUITE_P(Files, PlaysNothing, testing::Values(".", "missing.wav", "text.mp3", "tone.opus", "empty.mp3"),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores: "." becomes
                           // "folder" and "missing.wav" becomes "missing_wav".
                           std::string name = info.param == std::string_view(".") ? "folder" : info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(Playback, BeyondSdlsLimitOfOpenDevicesExtraPlaybacksEndSilently) {
  const auto path = audio_test::fixture("play10.wav");
  const auto playing = flag(true);
  std::vector<std::unique_ptr<Playback>> playbacks;
  // Twenty playbacks start at once on one flag; only some of them can open an output.
  for (int i = 0; i < 20; ++i) playbacks.push_back(std::make_unique<Playback>(path, playing));
  std::this_thread::sleep_for(1s);
  int running = 0;
  // After 1 s, the threads still running are the ones that got a stream; the others have already
  // ended.
  for (auto& p : playbacks) running += !p->ended->load();
  const int streams = audio_test::sink_inputs();
  EXPECT_GE(running, 1);
  EXPECT_LT(running, 20);
  // Each running playback must hold exactly one stream.
  EXPECT_EQ(streams, running);
  playing->store(false);
  for (auto& p : playbacks) EXPECT_TRUE(p->join_within(2s));
  std::printf("%d of 20 playbacks got a stream\n", running);
}

// Waits until the server has no more playback streams; false when some are left after `limit`.
bool streams_gone_within(Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  // Polls pactl back to back with no pause, and each round starts a new process.
  while (audio_test::sink_inputs() != 0)
    if (Clock::now() > deadline) return false;
  return true;
}

// play_alarm must answer null within 500 ms, while the sound it starts goes on until stop_alarm.
TEST(AlarmCommands, PlayAnswersAtOnceThenSoundsUntilStop) {
  const auto root = fs::path(std::getenv("HOME")) / "commands";
  shell::testing::HeadlessApp app(shell::testing::minimal_context("de.orvinet.vardello", "Vardello"), root, {shell::store::plugin()});
  audio_test::store_sound_path(*app.app().app_config_dir(), audio_test::fixture("play10.wav"));
  vardello::AlarmState state;
  audio_test::Recorder recorder;

  const auto called = Clock::now();
  const auto answer = vardello::play_alarm(app.app(), state);
  const auto answered = Clock::now();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_LT(answered - called, 500ms);
  std::this_thread::sleep_for(1s);
  const auto stopped = Clock::now();
  EXPECT_TRUE(vardello::stop_alarm(state));
  // Waits on the server rather than on a thread, since the command gives the test no thread to
  // join.
  EXPECT_TRUE(streams_gone_within(2s));

  const auto recording = recorder.until(stopped + 500ms);
  const auto onset = audio_test::first_sound(recording, called);
  const auto offset = audio_test::last_sound(recording, called);
  ASSERT_TRUE(onset && offset) << "nothing was heard";
  // Silence must follow the stop within 400 ms, the same bound the direct playback tests use.
  EXPECT_LT(*offset - stopped, 400ms);
  std::printf("play_alarm answered after %.1f ms; sound after %.0f ms; silent %.0f ms after stop_alarm\n",
              ms(answered - called), ms(*onset - called), ms(*offset - stopped));
}

}  // namespace
