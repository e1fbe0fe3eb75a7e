#pragma once

// What the store tests share: a private folder, the settings file's place in
// it, and a headless application with the store plug-in, whose pages may call
// each of its commands.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file_support.hpp"
#include "shell/store.hpp"
#include "shell/testing.hpp"

namespace store_test {

inline constexpr const char* identifier = "org.example.shell-test";
inline constexpr const char* origin = "https://app.shell.example";

struct TempDir : shell::testing::TempDir {
  TempDir() : shell::testing::TempDir("store-test") {}

  // The identifier's folder in the application's config root.
  std::filesystem::path folder() const { return path / "config" / identifier; }
  std::filesystem::path settings() const { return folder() / "settings.json"; }
};

inline shell::Context context_with_acl() {
  auto context = shell::testing::minimal_context(identifier, "Demo");
  std::vector<std::string> commands;
  for (const char* name : {"load", "get_store", "set", "get", "has", "delete", "clear", "reset", "keys", "values",
                           "entries", "length", "reload", "save"})
    commands.push_back(std::string("plugin:store|") + name);
  commands.push_back("plugin:resources|close");
  context.acl = shell::testing::allow(commands, std::string(origin) + "/*");
  return context;
}

inline std::unique_ptr<shell::testing::HeadlessApp> store_app(const TempDir& dir, shell::CommandHandler handler = {}) {
  auto app = std::make_unique<shell::testing::HeadlessApp>(
      context_with_acl(), dir.path, std::vector<shell::Plugin>{shell::store::plugin()}, std::move(handler));
  app->set_caller({"main", "main", {shell::Page::Kind::remote, std::string(origin) + "/"}});
  return app;
}

}  // namespace store_test
