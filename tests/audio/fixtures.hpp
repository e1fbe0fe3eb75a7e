#pragma once

// Sound files for the audio tests, made once per build folder by make_fixtures.sh, and the few
// measurements the tests take of decoded or recorded sound.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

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

// Writes a settings.json into `config_dir` whose "alarm_sound_path" is `path`.
inline void store_sound_path(const std::filesystem::path& config_dir, const std::string& path) {
  std::filesystem::create_directories(config_dir);
  std::ofstream(config_dir / "settings.json") << "{\"alarm_sound_path\": \"" << path << "\"}";
}

// Frequency of a pure tone from the median period between its rising zero crossings (`stride`
// samples apart, i.e. the channel count for interleaved sound); a gap does not move it.
inline double tone_frequency(std::span<const float> samples, int sample_rate, std::size_t stride = 1) {
  const std::size_t frames = samples.size() / stride;
  std::vector<double> periods;
  double previous = -1.0;
  for (std::size_t i = 1; i < frames; ++i) {
    const float a = samples[(i - 1) * stride], b = samples[i * stride];
    if (a < 0.0f && b >= 0.0f) {
      const double crossing = static_cast<double>(i - 1) + a / (a - b);
      if (previous >= 0.0) periods.push_back(crossing - previous);
      previous = crossing;
    }
  }
  if (periods.empty()) return 0.0;
  std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
  return sample_rate / periods[periods.size() / 2];
}

inline double rms(std::span<const float> samples) {
  double sum = 0.0;
  for (const float s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace audio_test
