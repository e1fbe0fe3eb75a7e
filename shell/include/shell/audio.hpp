#pragma once

// Reading and decoding sound files: a buffered file and a decoder that finds the format from the
// content and accepts WAV (also WAVEX and RF64), FLAC, Ogg Vorbis and MP3 only.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shell/owned.hpp"

namespace shell {

// Decoded sound is 32-bit float, interleaved, in [-1, 1].
struct AudioFormat {
  int sample_rate = 0;
  int channels = 0;
};

// A file opened for reading behind a buffer of 8,192 bytes, seekable as the decoder needs.
class BufferedFile {
 public:
  static constexpr std::size_t buffer_size = 8192;

  static std::expected<BufferedFile, std::string> open(const std::string& path);

  BufferedFile(BufferedFile&& other) noexcept;
  BufferedFile& operator=(BufferedFile&& other) noexcept;
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;
  ~BufferedFile();

  // Reads up to out.size() bytes from the current position; fewer at the end or on an error.
  std::size_t read(std::span<std::byte> out);
  // Moves to an absolute position; positions past the end are allowed, as with lseek.
  bool seek(std::int64_t position);
  std::int64_t tell() const { return position_; }
  // The file's current size, or -1 when it cannot be read.
  std::int64_t size() const;

 private:
  explicit BufferedFile(int fd);

  Fd fd_;
  std::vector<std::byte> buffer_;
  std::int64_t buffer_start_ = 0;  // file position of buffer_[0]
  std::size_t buffer_length_ = 0;  // valid bytes in buffer_
  std::int64_t position_ = 0;
};

class AudioDecoder {
 public:
  // Takes the file over; fails on anything but the four accepted formats.
  static std::expected<AudioDecoder, std::string> open(BufferedFile file);

  AudioDecoder(AudioDecoder&&) noexcept;
  AudioDecoder& operator=(AudioDecoder&&) noexcept;
  ~AudioDecoder();

  AudioFormat format() const;
  // Decodes up to out.size() / channels frames into out and returns the count of frames; 0 once
  // the decoder gives no more, whatever length the file claims.
  std::size_t read(std::span<float> out);

 private:
  struct Stream;
  explicit AudioDecoder(std::unique_ptr<Stream> stream);

  std::unique_ptr<Stream> stream_;
};

}  // namespace shell
