#include <glib.h>

#include <memory>

#include "core.hpp"
#include "shell/autostart.hpp"
#include "shell/context.hpp"

namespace shell::autostart {

namespace {

std::filesystem::path user_config_dir(const AppHandle& app) {
  if (const auto& root = app.core().config_root) return *root;
  return g_get_user_config_dir();
}

}  // namespace

Plugin plugin(Options options) {
  // Filled once by init on the main thread, read by the tasks afterwards.
  auto entry = std::make_shared<Entry>();
  Plugin p;
  p.name = "autostart";
  p.init = [entry, options = std::move(options)](const AppHandle& app) -> std::expected<void, std::string> {
    auto executable = current_executable();
    if (!executable) return std::unexpected(executable.error());
    entry->name = options.app_name.value_or(app.context().package.name);
    entry->file = entry_file(user_config_dir(app), entry->name);
    entry->executable = *std::move(executable);
    entry->args = options.args;
    return {};
  };
  p.handle = [entry](std::string_view command, Invoke&& call) {
    using Run = std::expected<Json, std::string> (*)(const Entry&);
    Run run = nullptr;
    if (command == "enable") {
      run = [](const Entry& e) -> std::expected<Json, std::string> {
        if (auto ok = enable(e); !ok) return std::unexpected(ok.error());
        return nullptr;
      };
    } else if (command == "disable") {
      run = [](const Entry& e) -> std::expected<Json, std::string> {
        if (auto ok = disable(e); !ok) return std::unexpected(ok.error());
        return nullptr;
      };
    } else if (command == "is_enabled") {
      run = [](const Entry& e) -> std::expected<Json, std::string> {
        auto on = is_enabled(e);
        if (!on) return std::unexpected(on.error());
        return *on;
      };
    } else {
      reject_unknown_command("autostart", command, call);
      return;
    }
    // File work stays off the main loop.
    auto app = call.app;
    app.spawn([entry, run, resolver = std::move(call.resolver)]() mutable { resolver.answer(run(*entry)); });
  };
  return p;
}

}  // namespace shell::autostart
