// The built-in groups that need no display: path, app, resources.

#include <glib.h>

#include <set>
#include <tuple>

#include "core.hpp"
#include "group.hpp"
#include "path.hpp"
#include "resources.hpp"
#include "shell/context.hpp"

namespace shell::builtins {

namespace {

// The shell's own version, which pages may ask for beside the application's.
constexpr std::string_view shell_version = "0.1.0";

std::string version_text(const SemVer& v) {
  auto text = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre.empty()) text += "-" + v.pre;
  if (!v.build.empty()) text += "+" + v.build;
  return text;
}

// Applies `fn` to the string argument "path".
template <class F>
Command on_path(F fn) {
  return [fn](const Request& r) -> Result {
    auto path = r.required<std::string>("path");
    if (!path) return std::unexpected(path.error());
    return fn(*path);
  };
}

}  // namespace

Plugin path_group() {
  Commands commands;
  commands["resolve_directory"] = [](const Request& r) -> Result {
    auto directory = r.required<std::string>("directory");
    if (!directory) return std::unexpected(directory.error());
    auto dir = paths::base_directory(r.call.app, *directory);
    if (!dir) return std::unexpected(dir.error());
    return *dir;
  };
  commands["resolve"] = [](const Request& r) -> Result {
    auto parts = r.strings("paths");
    if (!parts) return std::unexpected(parts.error());
    gchar* cwd = g_get_current_dir();
    auto out = paths::resolve(*parts, cwd);
    g_free(cwd);
    return out;
  };
  commands["join"] = [](const Request& r) -> Result {
    auto parts = r.strings("paths");
    if (!parts) return std::unexpected(parts.error());
    return paths::join(*parts);
  };
  commands["normalize"] = on_path([](const std::string& p) { return paths::normalize(p); });
  commands["dirname"] = on_path([](const std::string& p) { return paths::dirname(p); });
  commands["extname"] = on_path([](const std::string& p) { return paths::extname(p); });
  commands["is_absolute"] = on_path([](const std::string& p) { return paths::is_absolute(p); });
  commands["basename"] = [](const Request& r) -> Result {
    auto path = r.required<std::string>("path");
    if (!path) return std::unexpected(path.error());
    auto ext = r.optional<std::string>("ext");
    if (!ext) return std::unexpected(ext.error());
    return paths::basename(*path, ext->value_or(""));
  };
  return group("path", std::move(commands));
}

Plugin app_group() {
  // Listeners for application events, by page, event and callback. This
  // platform raises none of them; they are kept so that removal is exact.
  using Key = std::tuple<std::string, std::string, std::uint64_t>;
  auto listeners = std::make_shared<std::set<Key>>();
  auto listener = [](const Request& r) -> std::expected<Key, std::string> {
    auto event = r.required<std::string>("event");
    if (!event) return std::unexpected(event.error());
    auto handler = r.required<std::uint64_t>("handler");
    if (!handler) return std::unexpected(handler.error());
    return Key{r.call.webview, *event, *handler};
  };

  Commands commands;
  commands["version"] = [](const Request& r) -> Result { return version_text(r.call.app.context().package.version); };
  commands["name"] = [](const Request& r) -> Result { return r.call.app.context().package.name; };
  commands["identifier"] = [](const Request& r) -> Result { return r.call.app.context().config.identifier; };
  commands["shell_version"] = [](const Request&) -> Result { return std::string(shell_version); };
  // The shell builds no installer packages, so no run comes from one.
  commands["bundle_type"] = [](const Request&) -> Result { return nullptr; };
  commands["register_listener"] = [listeners, listener](const Request& r) -> Result {
    auto key = listener(r);
    if (!key) return std::unexpected(key.error());
    listeners->insert(*std::move(key));
    return nullptr;
  };
  commands["remove_listener"] = [listeners, listener](const Request& r) -> Result {
    auto key = listener(r);
    if (!key) return std::unexpected(key.error());
    listeners->erase(*key);
    return nullptr;
  };
  return group("app", std::move(commands));
}

Plugin resources_group() {
  Commands commands;
  commands["close"] = [](const Request& r) -> Result {
    auto rid = r.required<std::uint64_t>("rid");
    if (!rid) return std::unexpected(rid.error());
    if (*rid > UINT32_MAX || !resources(r.call.app).take(static_cast<ResourceId>(*rid)))
      return std::unexpected("no resource with resource id " + std::to_string(*rid));
    return nullptr;
  };
  return group("resources", std::move(commands));
}

}  // namespace shell::builtins
