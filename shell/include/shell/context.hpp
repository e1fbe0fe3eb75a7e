#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.hpp"
#include "shell/semver.hpp"

namespace shell {

namespace acl {
class PermissionSet;
}

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string dev_url;        // absolute address, as parsed
  std::string frontend_dist;  // a folder: local pages come from the embedded assets
  std::vector<std::string> bundle_icons;
  bool global_script_api = true;  // inject the plug-in script list into every page
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  Json plugins = Json::object();  // per-plug-in configuration
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Straight RGBA pixels, row after row.
struct Icon {
  unsigned width = 0;
  unsigned height = 0;
  std::span<const unsigned char> rgba;
};

struct Asset {
  std::string_view path;  // "/index.html"
  std::string_view mime;
  std::span<const unsigned char> content;
};

struct Assets {
  std::vector<Asset> entries;
  std::vector<std::string> csp_hashes;                           // for every page
  std::map<std::string, std::vector<std::string>> page_csp_hashes;  // per page
};

// The asset served for a path of the shell's local address; "/" means "/index.html".
const Asset* find_asset(const Assets& assets, std::string_view path);

// Everything the shell is started from; built once and never changed.
struct Context {
  Config config;
  PackageInfo package;
  std::optional<std::vector<unsigned char>> app_icon;
  Icon default_window_icon;
  std::shared_ptr<const acl::PermissionSet> acl;
  std::unique_ptr<Assets> assets;
  std::vector<std::string_view> plugin_scripts;  // injected after the shell's own script
};

}  // namespace shell
