// Play and stop latency of the playback thread at a private null sink's monitor, per format:
// play -> first audible sample, and store of false -> silence, median and maximum over 20 runs.
// Run: tests/audio/with_pulse.sh build/tests/audio/audio_bench

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "commands/playback.hpp"
#include "fixtures.hpp"
#include "recorder.hpp"

namespace {

using namespace std::chrono_literals;
using audio_test::Clock;

struct Figures {
  std::vector<double> start_ms, stop_ms;
};

void print(const char* what, std::vector<double> values) {
  if (values.empty()) {
    std::printf("  %-14s no sound heard\n", what);
    return;
  }
  std::sort(values.begin(), values.end());
  std::printf("  %-14s median %6.1f ms   max %6.1f ms   (%zu runs)\n", what, values[values.size() / 2], values.back(),
              values.size());
}

}  // namespace

int main() {
  constexpr int runs = 20;
  audio_test::Recorder recorder;
  for (const char* file : {"play1.wav", "play1.flac", "play1.ogg", "play1.mp3"}) {
    Figures figures;
    const auto path = audio_test::fixture(file);
    for (int run = 0; run < runs; ++run) {
      const auto playing = std::make_shared<std::atomic<bool>>(true);
      const auto called = Clock::now();
      std::thread playback(vardello::alarm_playback_thread, path, playing);
      // Stops spread over one poll period, so that the figures cover every phase of the poll.
      std::this_thread::sleep_for(500ms + run * 100ms / runs);
      const auto stopped = Clock::now();
      playing->store(false);
      playback.join();
      const auto recording = recorder.until(stopped + 300ms);
      const auto onset = audio_test::first_sound(recording, called);
      const auto offset = audio_test::last_sound(recording, called);
      const auto millis = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
      if (onset) figures.start_ms.push_back(millis(*onset - called));
      if (offset) figures.stop_ms.push_back(std::max(0.0, millis(*offset - stopped)));
    }
    std::printf("%s\n", file);
    print("play->sound", figures.start_ms);
    print("stop->silence", figures.stop_ms);
  }
}
