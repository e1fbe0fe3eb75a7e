#pragma once

// What the settings and dispatcher tests share: a private folder, the settings
// file's place in it, and a headless application with the store plug-in and
// the program's permission set.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "file_support.hpp"
#include "config/permissions.hpp"
#include "shell/store.hpp"
#include "shell/testing.hpp"

namespace store_test {

struct TempDir : shell::testing::TempDir {
  TempDir() : shell::testing::TempDir("store-test") {}

  // The identifier's folder in the application's config root.
  std::filesystem::path folder() const { return path / "config" / "de.orvinet.vardello"; }
  std::filesystem::path settings() const { return folder() / "settings.json"; }
};

// The main window on the remote origin's home page.
inline shell::Caller remote_caller() {
  return {"main", "main", {shell::Page::Kind::remote, "https://dispatch.orvinet.example/"}};
}

inline shell::Context context_with_acl() {
  auto context = shell::testing::minimal_context("de.orvinet.vardello", "Vardello");
  auto set = vardello::build_permission_set("https://dispatch.orvinet.example");
  EXPECT_TRUE(set.has_value());
  context.acl = std::make_shared<const shell::acl::PermissionSet>(std::move(*set));
  return context;
}

// A headless application with the store plug-in and the program's permission set.
inline std::unique_ptr<shell::testing::HeadlessApp> store_app(const TempDir& dir, shell::CommandHandler handler = {}) {
  auto app = std::make_unique<shell::testing::HeadlessApp>(
      context_with_acl(), dir.path, std::vector<shell::Plugin>{shell::store::plugin()}, std::move(handler));
  app->set_caller(remote_caller());
  return app;
}

}  // namespace store_test
