#pragma once

// Sound files for the audio tests, made once per build folder by make_fixtures.sh.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace audio_test {

// The folder of fixtures in the build folder, made on first use.
inline std::filesystem::path fixtures() {
  static const std::filesystem::path dir = [] {
    const auto out = std::filesystem::path{VARDELLO_BUILD_DIR} / "audio_fixtures";
    const auto script = std::filesystem::path{__FILE__}.parent_path() / "make_fixtures.sh";
    const std::string command = "'" + script.string() + "' '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("make_fixtures.sh failed");
    return out;
  }();
  return dir;
}

inline std::string fixture(const std::string& name) { return (fixtures() / name).string(); }

// Writes a settings.json into `config_dir` whose "alarm_sound_path" is `path`.
inline void store_sound_path(const std::filesystem::path& config_dir, const std::string& path) {
  std::filesystem::create_directories(config_dir);
  std::ofstream(config_dir / "settings.json") << "{\"alarm_sound_path\": \"" << path << "\"}";
}

}  // namespace audio_test
