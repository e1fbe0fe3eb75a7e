/*
 * Assembles the application context from compiled-in constants: identity, a development address
 * taken from the remote origin, bundle icons, package data, the default window icon, the
 * permission set from build_permission_set, the caller's assets and four page scripts. Each parse
 * step returns its error text at once, so a failure never yields a partly filled context.
 */
#include "config/context.hpp"

#include <memory>

#include "embedded_program.hpp"
#include "config/origin.hpp"
#include "config/permissions.hpp"
#include "lib/address.hpp"
#include "shell/acl.hpp"
#include "shell/scripts.hpp"

namespace vardello {

shell::Assets embedded_assets() {
  shell::Assets assets;
  assets.entries.push_back({"/index.html", "text/html", embedded::index_html()});
  return assets;
}

std::span<const unsigned char> default_window_icon_rgba() { return embedded::icon_32_rgba(); }

std::expected<shell::Context, std::string> build_app_context(shell::Assets assets) {
  shell::Context context;

  auto& config = context.config;
  config.product_name = "Vardello";
  config.version = "1.0.0";
  config.identifier = "de.orvinet.vardello";
  // The origin has no trailing slash, so one is added before parsing.
  const std::string dev_address = std::string(remote_origin()) + "/";
  auto dev_url = parse_address(dev_address);
  if (!dev_url) return std::unexpected("invalid development address \"" + dev_address + "\": " + dev_url.error());
  config.dev_url = *dev_url;
  config.frontend_dist = "../src";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"};
  config.global_script_api = true;
  config.freeze_prototype = false;
  config.plugins = shell::Json::object();

  // Parsed from the same text as config.version, so the two must be changed together.
  auto version = shell::parse_semver("1.0.0");
  if (!version) return std::unexpected(version.error());
  context.package = {"Vardello", *version, "", "", "vardello-desktop"};

  context.app_icon = std::nullopt;
  context.default_window_icon = {32, 32, default_window_icon_rgba()};

  auto permissions = build_permission_set(remote_origin());
  if (!permissions) return std::unexpected(permissions.error());
  // The set is moved into a shared pointer to const, so it is fixed once built.
  context.acl = std::make_shared<const shell::acl::PermissionSet>(std::move(*permissions));

  context.assets = std::make_unique<shell::Assets>(std::move(assets));
  context.plugin_scripts = {shell::page_api_script(), shell::autostart_script(), shell::dialog_script(),
                            shell::store_script()};
  return context;
}

}  // namespace vardello
