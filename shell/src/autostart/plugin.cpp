/*
 * Builds the autostart plugin. Its init fills one shared Entry from the running executable, the
 * configured or package name, and the user's configuration directory. Its commands enable, disable
 * and is_enabled pass that entry to the functions of the same names on a worker thread.
 */
#include <memory>

#include "shell/autostart.hpp"
#include "shell/command.hpp"
#include "shell/context.hpp"

namespace shell::autostart {

Plugin plugin(Options options) {
  // Filled once by init on the main thread, read by the tasks afterwards.
  auto entry = std::make_shared<Entry>();
  Plugin p;
  p.name = "autostart";
  p.init = [entry, options = std::move(options)](const AppHandle& app) -> std::expected<void, std::string> {
    auto executable = current_executable();
    if (!executable) return std::unexpected(executable.error());
    // Without an app_name option the package name is used, and it also names the .desktop file.
    entry->name = options.app_name.value_or(app.context().package.name);
    // The plain user configuration directory is used, not the app's own subfolder, so the file
    // lands in the shared autostart folder.
    entry->file = entry_file(app.user_dir(AppHandle::UserDir::config), entry->name);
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
  // Only the command table's handle is carried into the plugin.
  p.handle = std::move(table.handle);
  return p;
}

}  // namespace shell::autostart
