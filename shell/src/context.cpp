/*
 * Looks up an embedded asset by exact path with a linear scan; an empty path or "/" means
 * "/index.html".
 */
#include "shell/context.hpp"

namespace shell {

const Asset* find_asset(const Assets& assets, std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const auto& asset : assets.entries)
    if (asset.path == path) return &asset;
  return nullptr;
}

}  // namespace shell
