/*
 * Locates MPEG audio Layer III frames in raw bytes. layer3_header decodes one four-byte header and
 * computes its frame's length. find_frame_run accepts a start only when two more headers follow at
 * the computed lengths, with the same version and sample-rate index. id3v2_tag_length measures a
 * tag so callers can skip past it.
 */
#include "mp3_sync.hpp"

#include <array>
#include <cstdint>

namespace shell::mp3 {
namespace {

struct FrameHeader {
  int version = 0;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
  int rate_index = 0;
  std::size_t length = 0;
};

constexpr std::array<int, 15> bitrates_v1{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::array<int, 15> bitrates_v2{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr std::array<int, 3> rates_v1{44100, 48000, 32000};

std::optional<FrameHeader> layer3_header(std::span<const std::byte> bytes, std::size_t at) {
  // Four bytes are needed at `at`; a header cut off by the end of bytes is no match.
  if (at + 4 > bytes.size()) return std::nullopt;
  const auto b = [&](std::size_t i) { return std::to_integer<unsigned>(bytes[at + i]); };
  // The sync bits are all eleven set: 0xFF, then the top three bits of the next byte.
  if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0) return std::nullopt;
  const int version = static_cast<int>((b(1) >> 3) & 3);
  const unsigned layer = (b(1) >> 1) & 3;
  const unsigned bitrate_index = b(2) >> 4;
  const int rate_index = static_cast<int>((b(2) >> 2) & 3);
  const unsigned padding = (b(2) >> 1) & 1;
  // Reserved values, free format and the "bad" bitrate cannot start a frame we can play.
  if (version == 1 || layer != 1 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3 || (b(3) & 3) == 2)
    return std::nullopt;
  // MPEG-2 halves the MPEG-1 sample rates and MPEG-2.5 quarters them, so rate index 0 gives 44100,
  // 22050 or 11025.
  const int shift = version == 3 ? 0 : version == 2 ? 1 : 2;
  const int rate = rates_v1[static_cast<std::size_t>(rate_index)] >> shift;
  const int kbps = (version == 3 ? bitrates_v1 : bitrates_v2)[bitrate_index];
  const int factor = version == 3 ? 144 : 72;
  // Example: MPEG-1, bitrate index 9 (128), rate index 0 (44100), no padding: 144 * 128 * 1000 /
  // 44100 = 417 bytes, or 418 with padding.
  const auto length = static_cast<std::size_t>(factor * kbps * 1000 / rate) + padding;
  return FrameHeader{version, rate_index, length};
}

}  // namespace

std::size_t id3v2_tag_length(std::span<const std::byte> head) {
  if (head.size() < 10) return 0;
  const auto b = [&](std::size_t i) { return std::to_integer<unsigned>(head[i]); };
  // Neither version byte, bytes 3 and 4, may be 0xFF.
  if (b(0) != 'I' || b(1) != 'D' || b(2) != '3' || b(3) == 0xFF || b(4) == 0xFF) return 0;
  std::size_t size = 0;
  for (std::size_t i = 6; i < 10; ++i) {
    // The size is four bytes of seven bits each; a byte with its top bit set means no tag is
    // reported.
    if (b(i) & 0x80) return 0;
    size = (size << 7) | b(i);
  }
  // Example: size bytes 00 00 02 01 give 2 * 128 + 1 = 257, so the tag spans 267 bytes, or 277
  // when the footer flag adds 10.
  const bool footer = (b(5) & 0x10) != 0;
  return 10 + size + (footer ? 10 : 0);
}

std::optional<std::size_t> find_frame_run(std::span<const std::byte> bytes) {
  // Only starts within search_window are tried, though the frames they lead to may lie beyond it.
  for (std::size_t start = 0; start < search_window && start < bytes.size(); ++start) {
    const auto first = layer3_header(bytes, start);
    if (!first) continue;
    std::size_t at = start + first->length;
    bool run = true;
    for (int n = 1; n < 3 && run; ++n) {
      const auto next = layer3_header(bytes, at);
      // Each following header must match the first's version and rate index. A mismatch or a
      // missing header rejects this start, and the scan moves on by one byte.
      run = next && next->version == first->version && next->rate_index == first->rate_index;
      if (run) at += next->length;
    }
    if (run) return start;
  }
  return std::nullopt;
}

}  // namespace shell::mp3
