#pragma once

// Finding where the MPEG Layer III frames of a file begin, for files whose first frame is not at
// the start or right after the ID3v2 tag (junk or padding after the tag, a prefix, a cut frame).

#include <cstddef>
#include <optional>
#include <span>

namespace shell::mp3 {

// How far the first frame is searched for after the ID3v2 tags.
inline constexpr std::size_t search_window = 64 * 1024;
// Bytes needed beyond a frame's start to check it and the two frames after it.
inline constexpr std::size_t run_length = 3 * 1441 + 4;

// Length of one ID3v2 tag at the start of `head` (its header and footer included), or 0.
std::size_t id3v2_tag_length(std::span<const std::byte> head);

// Offset in `bytes` of the first of three consecutive valid Layer III frame headers of one
// stream that starts within the first `search_window` bytes.
std::optional<std::size_t> find_frame_run(std::span<const std::byte> bytes);

}  // namespace shell::mp3
