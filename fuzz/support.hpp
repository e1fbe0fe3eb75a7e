#pragma once

// What the fuzz targets share: a failed check aborts with a message, so
// libFuzzer keeps the input as a crash; a private folder stands in for the
// user's home, so nothing a target runs writes outside it.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void fail(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void require(bool holds, std::string_view what, std::string_view detail = {}) {
  if (!holds) fail(what, detail);
}

// Where files that are synced at every write cost nothing: /dev/shm, else $TMPDIR.
inline std::filesystem::path memory_folder() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// A fresh folder under `base` ($TMPDIR by default), removed again when the
// process ends. HOME and the XDG folders point into it before GLib first reads them.
class PrivateHome {
 public:
  explicit PrivateHome(std::filesystem::path base = std::filesystem::temp_directory_path()) {
    std::string pattern = (base / "vardello-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) fail("mkdtemp");
    root_ = pattern;
    for (auto [name, sub] : {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"},
                             {"XDG_CACHE_HOME", ".cache"}, {"XDG_STATE_HOME", ".local/state"}}) {
      auto dir = root_ / sub;
      std::filesystem::create_directories(dir);
      setenv(name, dir.c_str(), 1);
    }
    // Whatever a target plays goes nowhere.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  ~PrivateHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace fuzz
