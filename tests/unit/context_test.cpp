/*
 * Builds the application context from the embedded assets and checks what it carries:
 * configuration and package fields, a default window icon compared byte for byte with the PNG on
 * disk through gdk-pixbuf, a single placeholder page and the paths that find it, the order of the
 * plug-in scripts, the permission set, and the version parser. Every test builds its own context
 * through built(), so nothing is shared between tests.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "config/context.hpp"
#include "shell/acl.hpp"
#include "shell/scripts.hpp"
#include "shell/owned.hpp"

namespace {

shell::Context built() {
  auto context = vardello::build_app_context(vardello::embedded_assets());
  // A failed build is recorded with its error text before the value is moved out, so every test
  // here depends on the build succeeding.
  EXPECT_TRUE(context.has_value()) << context.error();
  return std::move(*context);
}

std::string as_text(std::span<const unsigned char> bytes) { return {bytes.begin(), bytes.end()}; }

TEST(Context, Configuration) {
  auto context = built();
  const auto& c = context.config;
  EXPECT_EQ(c.product_name, "Vardello");
  EXPECT_EQ(c.version, "1.0.0");
  EXPECT_EQ(c.identifier, "de.orvinet.vardello");
  EXPECT_EQ(c.dev_url, "https://dispatch.orvinet.example/");
  EXPECT_EQ(c.frontend_dist, "../src");
  EXPECT_EQ(c.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"}));
  EXPECT_TRUE(c.global_script_api);
  EXPECT_FALSE(c.csp.has_value());
  EXPECT_FALSE(c.dev_csp.has_value());
  EXPECT_FALSE(c.freeze_prototype);
  EXPECT_EQ(c.plugins, shell::Json::object());
}

TEST(Context, PackageInformation) {
  auto context = built();
  const auto& p = context.package;
  EXPECT_EQ(p.name, "Vardello");
  EXPECT_EQ(p.version, (shell::SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(p.authors, "");
  EXPECT_EQ(p.description, "");
  EXPECT_EQ(p.package_name, "vardello-desktop");
  EXPECT_FALSE(context.app_icon.has_value());
}

TEST(Context, DefaultWindowIconIsThePixelsOfTheShippedPng) {
  auto context = built();
  const auto& icon = context.default_window_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  // 32 by 32 pixels at four bytes each make 4096 bytes of packed RGBA.
  ASSERT_EQ(icon.rgba.size(), 4096u);

  shell::Error error;
  auto pixbuf = shell::Ref<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(VARDELLO_SOURCE_DIR "/icons/32x32.png", error.out()));
  ASSERT_TRUE(pixbuf) << error.message();
  GdkPixbuf* png = pixbuf.get();
  ASSERT_EQ(gdk_pixbuf_get_width(png), 32);
  // With alpha, each PNG pixel also takes four bytes, so the two buffers can be compared byte by
  // byte within a row.
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png));
  // Pixbuf rows may be padded, so the PNG is indexed by its row stride while the icon's rows are
  // packed at 128 bytes: the green byte of pixel (2, 1) sits at stride + 9 in one and at 137 in
  // the other.
  const int stride = gdk_pixbuf_get_rowstride(png);
  const guchar* pixels = gdk_pixbuf_read_pixels(png);
  int differences = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32 * 4; ++x)
      if (pixels[y * stride + x] != icon.rgba[static_cast<std::size_t>(y * 128 + x)]) ++differences;
  EXPECT_EQ(differences, 0);
}

TEST(Context, PlaceholderPageByteForByte) {
  auto context = built();
  ASSERT_TRUE(context.assets);
  ASSERT_EQ(context.assets->entries.size(), 1u);
  EXPECT_TRUE(context.assets->csp_hashes.empty());
  EXPECT_TRUE(context.assets->page_csp_hashes.empty());
  const auto* page = shell::find_asset(*context.assets, "/index.html");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(as_text(page->content),
            "<!DOCTYPE html>\r\n<html>\r\n<head><meta charset=\"utf-8\"><title>Vardello</title></head>\r\n"
            "<body>Redirecting...</body>\r\n</html>\r\n");
  EXPECT_EQ(page->mime, "text/html");
  // The root path resolves to the very same entry as /index.html, compared by pointer, and any
  // other path finds nothing.
  EXPECT_EQ(shell::find_asset(*context.assets, "/"), page);
  EXPECT_EQ(shell::find_asset(*context.assets, "/other.html"), nullptr);
}

TEST(Context, PluginScriptsInOrder) {
  auto context = built();
  // The order is fixed: the page API script comes first and carries the __SHELL__ marker, then
  // autostart, dialog and store.
  ASSERT_EQ(context.plugin_scripts.size(), 4u);
  EXPECT_EQ(context.plugin_scripts[0], shell::page_api_script());
  EXPECT_EQ(context.plugin_scripts[1], shell::autostart_script());
  EXPECT_EQ(context.plugin_scripts[2], shell::dialog_script());
  EXPECT_EQ(context.plugin_scripts[3], shell::store_script());
  EXPECT_NE(context.plugin_scripts[0].find("__SHELL__"), std::string_view::npos);
}

TEST(Context, PermissionSetCarriesThirteenManifestsAndEmptyDenials) {
  auto context = built();
  ASSERT_TRUE(context.acl);
  EXPECT_EQ(context.acl->manifests().size(), 13u);
  EXPECT_TRUE(context.acl->grants().denied.empty());
  EXPECT_TRUE(context.acl->grants().command_scopes.empty());
  EXPECT_TRUE(context.acl->grants().global_scope.empty());
}

TEST(SemVer, Parses) {
  EXPECT_EQ(shell::parse_semver("1.0.0"), (shell::SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(shell::parse_semver("2.10.3-rc.1+build.5"), (shell::SemVer{2, 10, 3, "rc.1", "build.5"}));
  // Only exactly three dotted numbers without leading zeros pass, with an optional non-empty
  // pre-release after '-' and build after '+'; an empty string, too few or too many parts, a
  // letter, a leading blank or an empty part are refused.
  for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.x", "1.0.0-", "1.0.0+", " 1.0.0", "1..0"})
    EXPECT_FALSE(shell::parse_semver(bad).has_value()) << bad;
}

}  // namespace
