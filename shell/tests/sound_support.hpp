#pragma once

// The few measurements tests take of decoded or recorded sound.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace sound_test {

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

}  // namespace sound_test
