/*
 * Reads a file through one fixed-size buffer at an explicit position. Every read uses pread at
 * position_, so the descriptor's own offset is never relied on and seek only moves position_. The
 * buffer holds buffer_length_ bytes starting at file offset buffer_start_. Bytes inside that range
 * are copied from memory; anything else causes a refill or a direct read.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "shell/audio.hpp"

namespace shell {

std::expected<BufferedFile, std::string> BufferedFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // The error text carries the path and the errno message.
  if (fd < 0) return std::unexpected(path + ": " + std::strerror(errno));
  return BufferedFile{fd};
}

BufferedFile::BufferedFile(int fd) : fd_(fd), buffer_(buffer_size) {}

BufferedFile::BufferedFile(BufferedFile&& other) noexcept
    : fd_{std::move(other.fd_)},
      buffer_{std::move(other.buffer_)},
      buffer_start_{other.buffer_start_},
      buffer_length_{std::exchange(other.buffer_length_, 0)},
      position_{other.position_} {}

BufferedFile& BufferedFile::operator=(BufferedFile&& other) noexcept {
  if (this != &other) {
    fd_ = std::move(other.fd_);
    buffer_ = std::move(other.buffer_);
    buffer_start_ = other.buffer_start_;
    buffer_length_ = std::exchange(other.buffer_length_, 0);
    position_ = other.position_;
  }
  return *this;
}

BufferedFile::~BufferedFile() = default;

std::size_t BufferedFile::read(std::span<std::byte> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::int64_t offset = position_ - buffer_start_;
    // offset is negative when position_ is before the buffer, and at least buffer_length_ when it
    // is past it; both cases fall through to a pread.
    if (offset >= 0 && offset < static_cast<std::int64_t>(buffer_length_)) {
      const auto n = std::min(out.size() - done, buffer_length_ - static_cast<std::size_t>(offset));
      std::memcpy(out.data() + done, buffer_.data() + offset, n);
      done += n;
      position_ += static_cast<std::int64_t>(n);
      continue;
    }
    ssize_t got;
    // Example: with a buffer of N bytes, N or more remaining bytes are read straight into out. A
    // smaller request refills the whole buffer from position_, and the next pass copies from it.
    if (out.size() - done >= buffer_.size()) {
      // Large reads bypass the buffer, as copying them through it gains nothing.
      got = ::pread(fd_.get(), out.data() + done, out.size() - done, position_);
      if (got > 0) {
        done += static_cast<std::size_t>(got);
        position_ += got;
        continue;
      }
    } else {
      got = ::pread(fd_.get(), buffer_.data(), buffer_.size(), position_);
      if (got > 0) {
        buffer_start_ = position_;
        buffer_length_ = static_cast<std::size_t>(got);
        continue;
      }
    }
    // An interrupted call is retried. End of file (0) or any other error ends the loop, so the
    // result can be shorter than out.
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  return done;
}

bool BufferedFile::seek(std::int64_t position) {
  // Positions past the end are accepted, and a later read there returns fewer bytes. The buffer is
  // kept, because hits are checked against its start.
  if (position < 0) return false;
  position_ = position;
  return true;
}

std::int64_t BufferedFile::size() const {
  struct stat st {};
  // Returns -1 when fstat fails.
  if (::fstat(fd_.get(), &st) != 0) return -1;
  return st.st_size;
}

}  // namespace shell
