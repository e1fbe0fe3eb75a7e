#pragma once

// Sound files for the audio tests, made once per build folder by make_fixtures.sh, and the few
// measurements the tests take of decoded or recorded sound.

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

namespace audio_test {

// The folder of fixtures in the build folder, made on first use.
inline std::filesystem::path fixtures() {
  static const std::filesystem::path dir = [] {
    const auto out = std::filesystem::path{VARDELLO_BUILD_DIR} / "audio_fixtures";
    const auto script = std::filesystem::path{__FILE__}.parent_path() / "make_fixtures.sh";
    const std::string command = "'" + script.string() + "' '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("make_fixtures.sh failed");
    return out;
  }();
  return dir;
}

inline std::string fixture(const std::string& name) { return (fixtures() / name).string(); }

// Frequency of a pure tone from its rising zero crossings (`stride` samples apart, i.e. the
// channel count for interleaved sound).
inline double tone_frequency(std::span<const float> samples, int sample_rate, std::size_t stride = 1) {
  const std::size_t frames = samples.size() / stride;
  std::size_t first = 0, last = 0, crossings = 0;
  for (std::size_t i = 1; i < frames; ++i) {
    if (samples[(i - 1) * stride] < 0.0f && samples[i * stride] >= 0.0f) {
      if (crossings++ == 0) first = i;
      last = i;
    }
  }
  if (crossings < 2) return 0.0;
  return static_cast<double>(crossings - 1) * sample_rate / static_cast<double>(last - first);
}

inline double rms(std::span<const float> samples) {
  double sum = 0.0;
  for (const float s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace audio_test
