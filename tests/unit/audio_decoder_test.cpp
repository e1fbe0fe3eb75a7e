#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "../audio/fixtures.hpp"
#include "shell/audio.hpp"

namespace {

struct Decoded {
  shell::AudioFormat format;
  std::vector<float> samples;
  std::size_t frames() const { return samples.size() / static_cast<std::size_t>(format.channels); }
  double seconds() const { return static_cast<double>(frames()) / format.sample_rate; }
};

std::expected<Decoded, std::string> decode(const std::string& name) {
  auto file = shell::BufferedFile::open(audio_test::fixture(name));
  if (!file) return std::unexpected(file.error());
  auto decoder = shell::AudioDecoder::open(std::move(*file));
  if (!decoder) return std::unexpected(decoder.error());
  Decoded out{decoder->format(), {}};
  std::vector<float> chunk(1000 * static_cast<std::size_t>(out.format.channels));
  // Bounded, so that a decoder that never ends fails the test instead of hanging it.
  for (int i = 0; i < 10'000; ++i) {
    const auto frames = decoder->read(chunk);
    if (frames == 0) return out;
    out.samples.insert(out.samples.end(), chunk.begin(),
                       chunk.begin() + static_cast<std::ptrdiff_t>(frames) * out.format.channels);
  }
  return std::unexpected(std::string{"decoder did not end"});
}

std::string test_name(std::string file) {
  for (char& c : file)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return file;
}

struct Accepted {
  const char* file;
  int sample_rate;
  int channels;
  double hz;
  double seconds;
  double tolerance;  // seconds of codec padding allowed either way
};

// Names the case in test listings by its file.
void PrintTo(const Accepted& a, std::ostream* os) { *os << a.file; }

class DecodesTone : public testing::TestWithParam<Accepted> {};

TEST_P(DecodesTone, LengthAndFrequency) {
  const auto& c = GetParam();
  const auto decoded = decode(c.file);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->format.sample_rate, c.sample_rate);
  EXPECT_EQ(decoded->format.channels, c.channels);
  EXPECT_NEAR(decoded->seconds(), c.seconds, c.tolerance);
  // The middle of the sound: a cut frame decodes to a burst of noise at the start.
  const std::span<const float> all{decoded->samples};
  const auto middle = all.subspan(all.size() / 10, all.size() * 8 / 10);
  const auto hz = audio_test::tone_frequency(middle, c.sample_rate, static_cast<std::size_t>(c.channels));
  EXPECT_NEAR(hz, c.hz, c.hz * 0.01);
}

// Lossless formats decode to the exact length; lossy ones may keep a frame of padding.
const Accepted accepted[] = {
    {"tone.wav", 44100, 2, 440, 1.0, 0.0},
    {"tone_wavex.wav", 48000, 2, 440, 1.0, 0.0},
    {"tone_rf64.wav", 44100, 2, 440, 1.0, 0.0},
    {"tone.flac", 48000, 1, 660, 1.0, 0.0},
    {"tone.ogg", 44100, 2, 550, 1.0, 0.03},
    {"tone.mp3", 44100, 1, 880, 1.0, 0.03},
    {"wav_named.mp3", 44100, 2, 440, 1.0, 0.0},
    {"big_id3.mp3", 44100, 1, 880, 1.0, 0.03},
    {"junk_after_id3.mp3", 44100, 1, 880, 1.0, 0.03},
    {"zeros_after_id3.mp3", 44100, 1, 880, 1.0, 0.03},
    {"prefix.mp3", 44100, 1, 880, 1.0, 0.03},
    // Without its first frame the encoder's gapless information is gone: delay and padding stay.
    {"cut_frame.mp3", 44100, 1, 880, 1.0, 0.08},
    // Cut in half: what is there plays, then the sound ends. The decoder drops a partial Ogg page
    // and FLAC frame, and the last whole FLAC frame before the cut too.
    {"long_half.wav", 44100, 2, 440, 5.0, 0.01},
    {"long_half.flac", 44100, 2, 440, 5.0, 0.3},
    {"long_half.ogg", 44100, 2, 440, 5.0, 2.0},
    {"long_half.mp3", 44100, 2, 440, 5.0, 0.1},
};

INSTANTIATE_TEST_SUITE_P(Formats, DecodesTone, testing::ValuesIn(accepted),
                         [](const auto& info) { return test_name(info.param.file); });

class RefusesFile : public testing::TestWithParam<const char*> {};

TEST_P(RefusesFile, DecoderFailsToOpen) {
  const auto decoded = decode(GetParam());
  EXPECT_FALSE(decoded) << "decoded " << decoded->frames() << " frames";
}

const char* const refused[] = {
    "tone.opus", "tone.aiff", "tone.mp2", "text.mp3", "empty.mp3", "random.wav", "id3_only.mp3", "missing.wav", ".",
};

INSTANTIATE_TEST_SUITE_P(Formats, RefusesFile, testing::ValuesIn(refused),
                         [](const auto& info) { return test_name(info.param); });

}  // namespace
