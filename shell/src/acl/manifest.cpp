/*
 * Expands a permission name of the form "manifest:identifier" into the plain permissions it stands
 * for, walking bundles recursively: resolve_name finds the manifest, resolve_in looks the
 * identifier up in it and descends into each bundle member. A stack of the bundles being expanded
 * is threaded through both, so cycles are refused while a bundle reached twice by separate paths
 * is expanded twice. command_key builds the channel's command name for a manifest's command.
 */
#include <algorithm>
#include <utility>

#include "shell/acl.hpp"

namespace shell::acl {
namespace {

using Bundle = std::pair<std::string_view, std::string_view>;  // manifest key, bundle identifier

std::string quoted(std::string_view key, std::string_view identifier) {
  return "\"" + std::string(key) + ":" + std::string(identifier) + "\"";
}

std::expected<void, std::string> resolve_name(const Manifests& manifests, std::string_view name,
                                              std::vector<PermissionRef>& out,
                                              std::vector<Bundle>& open);

// "default" selects the manifest's default bundle when it has one; otherwise it is looked up like
// any other identifier. A permission is checked before a bundle of the same name.
std::expected<void, std::string> resolve_in(const Manifests& manifests, const Manifests::value_type& entry,
                                            std::string_view identifier, std::vector<PermissionRef>& out,
                                            std::vector<Bundle>& open) {
  const auto& [key, manifest] = entry;
  const PermissionBundle* bundle = nullptr;
  if (identifier == "default" && manifest.default_bundle) {
    bundle = &*manifest.default_bundle;
  } else if (auto permission = manifest.permissions.find(identifier); permission != manifest.permissions.end()) {
    out.push_back({key, &permission->second});
    return {};
  } else if (auto found = manifest.bundles.find(identifier); found != manifest.bundles.end()) {
    bundle = &found->second;
  } else {
    return std::unexpected(quoted(key, identifier) + " names no permission or bundle");
  }

  // A bundle that contains itself, however indirectly, would never finish.
  Bundle self{key, identifier};
  // The open stack holds only the current chain of bundles. A bundle that two sibling bundles both
  // contain is accepted, and its permissions are appended twice.
  if (std::ranges::find(open, self) != open.end())
    return std::unexpected("bundle " + quoted(key, identifier) + " contains itself");
  open.push_back(self);
  // A member without a colon names an identifier in this same manifest, for example "allow-get". A
  // member with a colon is resolved from all manifests.
  for (const auto& member : bundle->members) {
    auto done = member.find(':') == std::string::npos ? resolve_in(manifests, entry, member, out, open)
                                                      : resolve_name(manifests, member, out, open);
    if (!done) return done;
  }
  open.pop_back();
  return {};
}

std::expected<void, std::string> resolve_name(const Manifests& manifests, std::string_view name,
                                              std::vector<PermissionRef>& out,
                                              std::vector<Bundle>& open) {
  // The last colon splits the name, so a manifest key may itself hold colons. For example,
  // "core:window:allow-close" gives manifest "core:window" and identifier "allow-close".
  auto colon = name.rfind(':');
  if (colon == std::string_view::npos)
    return std::unexpected("\"" + std::string(name) + "\" names no manifest");
  auto manifest = manifests.find(name.substr(0, colon));
  if (manifest == manifests.end())
    return std::unexpected("\"" + std::string(name) + "\": no manifest \"" +
                           std::string(name.substr(0, colon)) + "\"");
  return resolve_in(manifests, *manifest, name.substr(colon + 1), out, open);
}

}  // namespace

// On failure the partly filled list is dropped, so the caller gets either every permission or only
// the error.
std::expected<std::vector<PermissionRef>, std::string> resolve(const Manifests& manifests,
                                                                std::string_view name) {
  std::vector<PermissionRef> out;
  std::vector<Bundle> open;
  if (auto done = resolve_name(manifests, name, out, open); !done) return std::unexpected(done.error());
  return out;
}

// "core:window" with "close" gives "plugin:window|close", and "store" with "set" gives
// "plugin:store|set".
std::string command_key(std::string_view manifest_key, std::string_view command) {
  constexpr std::string_view core = "core:";
  if (manifest_key.starts_with(core)) manifest_key.remove_prefix(core.size());
  std::string key = "plugin:";
  key.append(manifest_key).append("|").append(command);
  return key;
}

}  // namespace shell::acl
