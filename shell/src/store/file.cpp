#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include "state.hpp"
#include "shell/owned.hpp"

namespace shell::store::detail {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// ".<name>.<16 lower-case hex digits>.tmp"
constexpr std::size_t temporary_digits = 16;
constexpr std::string_view temporary_suffix = ".tmp";

std::string temporary_prefix(const std::filesystem::path& file) { return "." + file.filename().string() + "."; }

std::string temporary_name(const std::filesystem::path& file) {
  std::random_device random;
  char digits[temporary_digits + 1];
  std::snprintf(digits, sizeof digits, "%08x%08x", random(), random());
  return temporary_prefix(file) + digits + std::string(temporary_suffix);
}

bool is_temporary_of(std::string_view name, const std::filesystem::path& file) {
  const auto prefix = temporary_prefix(file);
  if (name.size() != prefix.size() + temporary_digits + temporary_suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(temporary_suffix))
    return false;
  auto digits = name.substr(prefix.size(), temporary_digits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A save that was killed leaves its temporary file behind. A writer holds a lock
// on its temporary file until it is renamed or removed, so one that can be
// locked belongs to no save in progress, in this process or another.
void remove_stale_temporaries(const std::filesystem::path& file) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(file.parent_path(), error), end; !error && it != end;
       it.increment(error)) {
    const auto& path = it->path();
    if (!is_temporary_of(path.filename().native(), file)) continue;
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
  }
}

// Whether `fd` is still the file at `path`: a cleaner of another save may have
// removed it between its creation and its lock.
bool still_at(int fd, const std::filesystem::path& path) {
  struct stat by_fd {}, by_path {};
  return ::fstat(fd, &by_fd) == 0 && ::stat(path.c_str(), &by_path) == 0 && by_fd.st_dev == by_path.st_dev &&
         by_fd.st_ino == by_path.st_ino;
}

// A new temporary file beside `file`, locked for as long as `lock` is open.
struct Temporary {
  std::filesystem::path path;
  Fd fd;
  Fd lock;  // the same open file, so `fd` can be closed and checked before the rename
};

std::expected<Temporary, std::error_code> create_temporary(const std::filesystem::path& file) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto path = file.parent_path() / temporary_name(file);
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) {
      if (errno == EEXIST) continue;
      return std::unexpected(last_error());
    }
    Fd lock(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!lock || ::flock(lock.get(), LOCK_EX) != 0) {
      auto error = last_error();
      ::unlink(path.c_str());
      return std::unexpected(error);
    }
    if (still_at(fd.get(), path)) return Temporary{std::move(path), std::move(fd), std::move(lock)};
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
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

  remove_stale_temporaries(file);

  // Written beside the file and renamed over it, so that a crash or a full disk
  // leaves either the old file or the new one, never a part of it.
  auto temporary = create_temporary(file);
  if (!temporary) return std::unexpected(os_error(temporary.error()));
  auto& fd = temporary->fd;

  auto failed = [&](std::error_code code) {
    ::unlink(temporary->path.c_str());
    return std::unexpected(os_error(code));
  };
  // The replaced file's mode stays, set before any content is written; a new
  // file gets the user's default through the umask.
  if (struct stat old {}; ::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
                         ::fchmod(fd.get(), old.st_mode & 07777) != 0)
    return failed(last_error());
  if (auto written = write_all(fd.get(), text); !written) return failed(written.error());
  if (::fsync(fd.get()) != 0) return failed(last_error());
  if (fd.close() != 0) return failed(last_error());
  if (::rename(temporary->path.c_str(), file.c_str()) != 0) return failed(last_error());

  // Makes the rename itself durable. The new file is in place whatever this
  // gives, and some file systems refuse to sync a folder, so it is not an error.
  if (Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) ::fsync(dir.get());
  return {};
}

}  // namespace shell::store::detail
