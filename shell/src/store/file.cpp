#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include "state.hpp"

namespace shell::store::detail {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now, so that a failing close (a deferred write error) is seen.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

std::error_code last_error() { return {errno, std::generic_category()}; }

std::string temporary_name(const std::filesystem::path& file) {
  std::random_device random;
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
  return "." + file.filename().string() + "." + suffix + ".tmp";
}

std::expected<void, std::error_code> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::string os_error(std::error_code error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

std::string format(const Json& entries) { return entries.dump(2); }

std::optional<Json> parse(std::string_view text) {
  // The reader itself would skip a byte-order mark before the object and take
  // a NUL byte for the end of the text; JSON allows neither.
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '{') return std::nullopt;
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  if (json_text_depth(text) > max_json_depth) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(last_error());
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

std::expected<void, std::string> write_file(const std::filesystem::path& file, std::string_view text) {
  const auto folder = file.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(os_error(error));

  // Written beside the file and renamed over it, so that a crash or a full disk
  // leaves either the old file or the new one, never a part of it.
  std::filesystem::path temporary;
  int raw = -1;
  for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
    temporary = folder / temporary_name(file);
    raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) return std::unexpected(os_error(last_error()));
  Fd fd(raw);

  auto failed = [&](std::error_code code) {
    ::unlink(temporary.c_str());
    return std::unexpected(os_error(code));
  };
  if (auto written = write_all(fd.get(), text); !written) return failed(written.error());
  if (::fsync(fd.get()) != 0) return failed(last_error());
  if (fd.close() != 0) return failed(last_error());
  if (::rename(temporary.c_str(), file.c_str()) != 0) return failed(last_error());

  // Makes the rename itself durable. The new file is in place whatever this
  // gives, and some file systems refuse to sync a folder, so it is not an error.
  if (Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) ::fsync(dir.get());
  return {};
}

}  // namespace shell::store::detail
