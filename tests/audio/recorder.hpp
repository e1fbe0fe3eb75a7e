#pragma once

// Records the private null sink's monitor with parec (48 kHz, mono, float) and finds where
// sound starts and stops in the recording, on the steady clock.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/owned.hpp"

namespace audio_test {

using Clock = std::chrono::steady_clock;

struct Recording {
  static constexpr int rate = 48000;
  std::vector<float> samples;
  Clock::time_point start;  // when samples[0] was played into the sink

  Clock::time_point time_of(std::size_t index) const;
  std::size_t index_of(Clock::time_point time) const;
};

// A 5 ms window whose RMS is above this counts as sound; the test tones are at about 0.35.
inline constexpr double sound_threshold = 0.02;

// Start of the first 5 ms window of sound at or after `from`.
std::optional<Clock::time_point> first_sound(const Recording& recording, Clock::time_point from);
// End of the last 5 ms window of sound at or after `from`.
std::optional<Clock::time_point> last_sound(const Recording& recording, Clock::time_point from);
// Seconds of sound (count of 5 ms windows of sound) from `from` on.
double sound_seconds(const Recording& recording, Clock::time_point from);
// Frequency of the tone between two times.
double frequency(const Recording& recording, Clock::time_point from, Clock::time_point to);

class Recorder {
 public:
  // Starts recording the sink named by VD_PULSE_SINK; throws when parec cannot be started.
  Recorder();
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Waits until the recording covers `time` (at most a few seconds), then copies it.
  Recording until(Clock::time_point time) const;

 private:
  void read_pipe();

  int pid_ = -1;
  shell::Fd pipe_;
  mutable std::mutex mutex_;
  std::vector<float> samples_;
  std::optional<Clock::time_point> start_;
  std::thread reader_;
};

// Streams the sound server plays right now (its sink inputs), from pactl.
int sink_inputs();

}  // namespace audio_test
