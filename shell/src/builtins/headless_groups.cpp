// The built-in groups that need no display: path, app, resources.

#include <glib.h>

#include <set>
#include <tuple>

#include "core.hpp"
#include "group.hpp"
#include "path.hpp"
#include "resources.hpp"
#include "shell/context.hpp"
#include "shell/owned.hpp"

namespace shell::builtins {

namespace {

// The shell's own version, which pages may ask for beside the application's.
constexpr std::string_view shell_version = "0.1.0";

// Writes major.minor.patch, then "-" and the pre-release text and "+" and the build text, each
// only where it is non-empty; for example 1.2.3 with pre "rc.1" gives "1.2.3-rc.1".
std::string version_text(const SemVer& v) {
  auto text = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre.empty()) text += "-" + v.pre;
  if (!v.build.empty()) text += "+" + v.build;
  return text;
}

}  // namespace

// Every path command runs on the main thread; the descriptors for path and paths are built once
// and shared by the commands that read those keys.
Plugin path_group() {
  auto path = arg<std::string>("path");
  auto paths = arg<std::vector<std::string>>("paths");
  using Call = Invoke&;
  return commands_plugin(
      "path",
      {
          command("resolve_directory", Thread::main,
                  [](Call call, std::string directory) { return paths::base_directory(call.app, directory); },
                  arg<std::string>("directory")),
          command("resolve", Thread::main,
                  [](Call, std::vector<std::string> parts) {
                    // g_get_current_dir hands back a newly allocated string, held here in CString,
                    // so resolve sees the process's working folder at the time of the call.
                    CString cwd(g_get_current_dir());
                    return paths::resolve(parts, cwd.get());
                  },
                  paths),
          command("join", Thread::main, [](Call, std::vector<std::string> parts) { return paths::join(parts); }, paths),
          command("normalize", Thread::main, [](Call, std::string p) { return paths::normalize(p); }, path),
          command("dirname", Thread::main, [](Call, std::string p) { return paths::dirname(p); }, path),
          command("extname", Thread::main, [](Call, std::string p) { return paths::extname(p); }, path),
          command("is_absolute", Thread::main, [](Call, std::string p) { return paths::is_absolute(p); }, path),
          command("basename", Thread::main,
                  [](Call, std::string p, std::optional<std::string> ext) {
                    // A missing ext becomes empty, and basename then strips nothing.
                    return paths::basename(p, ext.value_or(""));
                  },
                  path, arg<std::optional<std::string>>("ext")),
      });
}

Plugin app_group() {
  // Listeners for application events, by page, event and callback. This
  // platform raises none of them; they are kept so that removal is exact.
  using Key = std::tuple<std::string, std::string, std::uint64_t>;
  // Both listener commands capture this one set and run on the main thread, so it is only touched
  // there. Its keys are unique, so registering the same page, event and handler twice keeps one
  // entry, and a single removal drops it.
  auto listeners = std::make_shared<std::set<Key>>();
  auto event = arg<std::string>("event");
  auto handler = arg<std::uint64_t>("handler");
  using Call = Invoke&;
  return commands_plugin(
      "app",
      {
          command("version", Thread::main, [](Call call) { return version_text(call.app.context().package.version); }),
          command("name", Thread::main, [](Call call) { return call.app.context().package.name; }),
          command("identifier", Thread::main, [](Call call) { return call.app.context().config.identifier; }),
          command("shell_version", Thread::main, [](Call) { return std::string(shell_version); }),
          // The shell builds no installer packages, so no run comes from one.
          command("bundle_type", Thread::main, [](Call) { return nullptr; }),
          command("register_listener", Thread::main,
                  [listeners](Call call, std::string name, std::uint64_t id) {
                    // The page comes from the call, so a page can only add or remove its own
                    // entries.
                    listeners->insert(Key{call.webview, std::move(name), id});
                    return nullptr;
                  },
                  event, handler),
          command("remove_listener", Thread::main,
                  [listeners](Call call, std::string name, std::uint64_t id) {
                    // Erasing a key that was never registered changes nothing; the command still
                    // answers null.
                    listeners->erase(Key{call.webview, std::move(name), id});
                    return nullptr;
                  },
                  event, handler),
      });
}

Plugin resources_group() {
  return commands_plugin(
      "resources", {
                       command("close", Thread::main,
                               [](Invoke& call, std::uint64_t rid) -> Result {
                                 // An id above UINT32_MAX can name no entry, because ResourceId is
                                 // 32 bits, so it is refused before the narrowing cast would wrap
                                 // it onto a smaller id. The taken pointer is dropped at the end
                                 // of this expression, which releases the resource on the main
                                 // thread unless something else still holds it.
                                 if (rid > UINT32_MAX || !resources(call.app).take(static_cast<ResourceId>(rid)))
                                   return std::unexpected("no resource with resource id " + std::to_string(rid));
                                 return nullptr;
                               },
                               arg<std::uint64_t>("rid")),
                   });
}

}  // namespace shell::builtins
