// The decoder against sound files made here: tones in each accepted format, the same behind tags,
// junk or a cut, and files it refuses.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "file_support.hpp"
#include "shell/audio.hpp"
#include "shell/owned.hpp"
#include "shell/testing.hpp"
#include "sound_support.hpp"

namespace {

struct Tone {
  int sample_rate;
  int channels;
  double hz;
  double seconds;
};

// What libsndfile writes, kept in memory: it seeks back to finish headers.
struct Written {
  std::string bytes;
  sf_count_t at = 0;
};

Written& written(void* user) { return *static_cast<Written*>(user); }

sf_count_t written_length(void* user) { return static_cast<sf_count_t>(written(user).bytes.size()); }

sf_count_t written_seek(sf_count_t offset, int whence, void* user) {
  auto& w = written(user);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? w.at : written_length(user);
  if (base + offset < 0) return -1;
  return w.at = base + offset;
}

sf_count_t written_read(void* out, sf_count_t count, void* user) {
  auto& w = written(user);
  const auto n = std::clamp<sf_count_t>(written_length(user) - w.at, 0, count);
  std::memcpy(out, w.bytes.data() + w.at, static_cast<std::size_t>(n));
  w.at += n;
  return n;
}

sf_count_t written_write(const void* in, sf_count_t count, void* user) {
  auto& w = written(user);
  if (w.at + count > written_length(user)) w.bytes.resize(static_cast<std::size_t>(w.at + count));
  std::memcpy(w.bytes.data() + w.at, in, static_cast<std::size_t>(count));
  w.at += count;
  return count;
}

sf_count_t written_tell(void* user) { return written(user).at; }

// A sine tone at half of full scale, encoded by libsndfile in `format`.
std::string encode(int format, const Tone& tone) {
  Written out;
  SF_VIRTUAL_IO io{written_length, written_seek, written_read, written_write, written_tell};
  SF_INFO info{};
  info.samplerate = tone.sample_rate;
  info.channels = tone.channels;
  info.format = format;
  shell::Owned<SNDFILE, sf_close> file{sf_open_virtual(&io, SFM_WRITE, &info, &out)};
  if (!file) throw std::runtime_error(std::string{"libsndfile cannot write: "} + sf_strerror(nullptr));
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    // A constant bit rate, as players expect of a file they measure by its size once its first
    // frame is lost.
    int mode = SF_BITRATE_MODE_CONSTANT;
    sf_command(file.get(), SFC_SET_BITRATE_MODE, &mode, sizeof mode);
  }
  const auto frames = static_cast<std::size_t>(std::lround(tone.sample_rate * tone.seconds));
  const auto channels = static_cast<std::size_t>(tone.channels);
  std::vector<float> samples(frames * channels);
  for (std::size_t i = 0; i < frames; ++i)
    std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(i * channels), channels,
                0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * tone.hz * static_cast<double>(i) /
                                                   tone.sample_rate)));
  sf_writef_float(file.get(), samples.data(), static_cast<sf_count_t>(frames));
  file.reset();  // closing writes the headers' final lengths
  return std::move(out.bytes);
}

// libsndfile writes no MPEG Layer II: a second of silent frames (MPEG-1, 128 kbit/s, 48 kHz,
// mono, 384 bytes each; no bits allocated to any subband is silence).
std::string mp2_silence() {
  std::string frame(384, '\0');
  frame.replace(0, 4, "\xFF\xFD\x84\xC0");
  std::string out;
  for (int i = 0; i < 42; ++i) out += frame;
  return out;
}

std::string junk(std::size_t length) {
  std::mt19937 random{static_cast<unsigned>(length)};
  std::string out(length, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

// An ID3v2.4 tag of `body_length` bytes after its header: one private frame holding `payload`,
// then zeros.
std::string id3v2(std::size_t body_length, const std::string& payload = {}) {
  const auto syncsafe = [](std::size_t n) {
    return std::string{static_cast<char>((n >> 21) & 0x7F), static_cast<char>((n >> 14) & 0x7F),
                       static_cast<char>((n >> 7) & 0x7F), static_cast<char>(n & 0x7F)};
  };
  std::string body;
  if (!payload.empty()) {
    const auto content = std::string{"shell-test", 11} + payload;
    body = "PRIV" + syncsafe(content.size()) + std::string(2, '\0') + content;
  }
  body.resize(body_length, '\0');
  return std::string{"ID3\x04\0\0", 6} + syncsafe(body.size()) + body;
}

// The first half of a file whose headers claim the whole length.
std::string first_half(const std::string& whole) { return whole.substr(0, whole.size() / 2); }

// The bytes of each file the cases name; nothing for "missing.wav".
std::optional<std::string> sound(std::string_view name) {
  constexpr int mp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  constexpr int vorbis = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  constexpr Tone long_tone{44100, 2, 440, 10.0};  // an Ogg page of a pure tone holds more than a second
  if (name == "tone.wav") return encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, {44100, 2, 440, 1.0});
  if (name == "tone_wavex.wav") return encode(SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, {48000, 2, 440, 1.0});
  if (name == "tone_rf64.wav") return encode(SF_FORMAT_RF64 | SF_FORMAT_PCM_16, {44100, 2, 440, 1.0});
  if (name == "tone.flac") return encode(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {48000, 1, 660, 1.0});
  if (name == "tone.ogg") return encode(vorbis, {44100, 2, 550, 1.0});
  if (name == "tone.mp3") return encode(mp3, {44100, 1, 880, 1.0});
  if (name == "tone.opus") return encode(SF_FORMAT_OGG | SF_FORMAT_OPUS, {48000, 2, 440, 1.0});
  if (name == "tone.aiff") return encode(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, {44100, 1, 440, 1.0});
  if (name == "tone.mp2") return mp2_silence();
  if (name == "wav_named.mp3") return sound("tone.wav");
  if (name == "big_id3.mp3") return id3v2(300 * 1024, junk(200 * 1024)) + *sound("tone.mp3");
  if (name == "junk_after_id3.mp3") return id3v2(1024, junk(100)) + junk(1500) + *sound("tone.mp3");
  if (name == "zeros_after_id3.mp3") return id3v2(1024) + std::string(3000, '\0') + *sound("tone.mp3");
  if (name == "prefix.mp3") return junk(700) + *sound("tone.mp3");
  if (name == "cut_frame.mp3") return sound("tone.mp3")->substr(100);
  if (name == "long_half.wav") return first_half(encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, long_tone));
  if (name == "long_half.flac") return first_half(encode(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, long_tone));
  if (name == "long_half.ogg") return first_half(encode(vorbis, long_tone));
  if (name == "long_half.mp3") return first_half(encode(mp3, long_tone));
  if (name == "text.mp3") return "This is a text file, not a sound.\n";
  if (name == "empty.mp3") return "";
  if (name == "random.wav") return junk(8192);
  if (name == "id3_only.mp3") return id3v2(4096, junk(1000));
  return std::nullopt;
}

// The file `name` in a folder of this process, written on first use.
std::string fixture(const std::string& name) {
  static const shell::testing::TempDir folder{"shell-audio"};
  const auto file = folder.path / name;
  if (!std::filesystem::exists(file))
    if (auto bytes = sound(name)) store_test::write_text(file, *bytes);
  return file.string();
}

struct Decoded {
  shell::AudioFormat format;
  std::vector<float> samples;
  std::size_t frames() const { return samples.size() / static_cast<std::size_t>(format.channels); }
  double seconds() const { return static_cast<double>(frames()) / format.sample_rate; }
};

std::expected<Decoded, std::string> decode(const std::string& name) {
  auto file = shell::BufferedFile::open(fixture(name));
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
  const auto hz = sound_test::tone_frequency(middle, c.sample_rate, static_cast<std::size_t>(c.channels));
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
