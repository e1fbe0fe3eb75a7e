#pragma once

// What the store, settings and dispatcher tests share: a private folder, the
// settings file's place in it, and a headless application with the store.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "permissions.hpp"
#include "shell/store.hpp"
#include "shell/testing.hpp"

namespace store_test {

using shell::Json;

struct TempDir : shell::testing::TempDir {
  TempDir() : shell::testing::TempDir("store-test") {}

  // The identifier's folder in the application's config root.
  std::filesystem::path folder() const { return path / "config" / "de.orvinet.vardello"; }
  std::filesystem::path settings() const { return folder() / "settings.json"; }
};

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

// The file's entries as the store's load rules would read them.
inline Json parse_file(const std::filesystem::path& file) {
  auto text = read_text(file);
  if (!text) return Json::value_t::discarded;
  return Json::parse(*text, nullptr, false);
}

inline shell::Context context_with_acl() {
  auto context = shell::testing::minimal_context();
  auto set = vardello::build_permission_set("https://dispatch.orvinet.example");
  EXPECT_TRUE(set.has_value());
  context.acl = std::make_shared<const shell::acl::PermissionSet>(std::move(*set));
  return context;
}

// A headless application with the store plug-in and the program's permission set.
inline std::unique_ptr<shell::testing::HeadlessApp> store_app(const TempDir& dir, shell::CommandHandler handler = {}) {
  return std::make_unique<shell::testing::HeadlessApp>(
      context_with_acl(), dir.path, std::vector<shell::Plugin>{shell::store::plugin()}, std::move(handler));
}

}  // namespace store_test
