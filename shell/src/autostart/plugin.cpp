#include <glib.h>

#include <memory>

#include "core.hpp"
#include "shell/autostart.hpp"
#include "shell/command.hpp"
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
  // File work stays off the main loop.
  auto table = commands_plugin(
      "autostart", {
                       command("enable", Thread::worker, [entry](Invoke&) { return enable(*entry); }),
                       command("disable", Thread::worker, [entry](Invoke&) { return disable(*entry); }),
                       command("is_enabled", Thread::worker, [entry](Invoke&) { return is_enabled(*entry); }),
                   });
  p.handle = std::move(table.handle);
  return p;
}

}  // namespace shell::autostart
