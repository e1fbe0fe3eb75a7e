#pragma once

// Reading and writing whole files in tests, and the file's entries as the
// store's load rules read them.

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "shell/json.hpp"

namespace store_test {

using shell::Json;

inline std::optional<std::string> read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_text(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

inline Json parse_file(const std::filesystem::path& file) {
  auto text = read_text(file);
  if (!text) return Json::value_t::discarded;
  return Json::parse(*text, nullptr, false);
}

}  // namespace store_test
