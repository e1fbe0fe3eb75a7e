#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "backend.hpp"
#include "builtins.hpp"
#include "shell/builder.hpp"

namespace shell {

std::expected<void, std::string> Builder::run(Context context) && {
  auto core = std::make_shared<detail::Core>();
  core->context = std::make_unique<Context>(std::move(context));
  core->invoke_key = std::move(key_);
  core->state = std::move(state_);
  core->handler = std::move(handler_);
  AppHandle app(core);

  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("failed to initialize GTK: cannot open display");
  auto loop = g_main_loop_new(nullptr, FALSE);

  for (auto& group : gtk::builtin_groups()) {
    auto name = group.name;
    if (!core->plugins.emplace(name, std::move(group)).second)
      return std::unexpected("command group " + name + " registered twice");
  }
  core->tasks = std::make_unique<TaskRuntime>(std::max(8u, std::thread::hardware_concurrency()));
  auto backend = std::make_unique<gtk::GtkBackend>(app);
  core->backend = backend.get();
  backend->on_last_window_closed = [loop] { g_main_loop_quit(loop); };

  // Built-in groups first, then the plug-ins in the order they were added.
  for (auto& [name, group] : core->plugins)
    if (group.init)
      if (auto ok = group.init(app); !ok) return std::unexpected(ok.error());
  for (auto& plugin : plugins_) {
    if (plugin.init)
      if (auto ok = plugin.init(app); !ok) return std::unexpected(ok.error());
    auto name = plugin.name;
    if (!core->plugins.emplace(name, std::move(plugin)).second)
      return std::unexpected("plugin " + name + " registered twice");
  }

  struct Ready {
    AppHandle app;
    SetupFn setup;
  };
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* ready = static_cast<Ready*>(data);
        if (ready->setup) {
          if (auto ok = ready->setup(ready->app); !ok) {
            std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", ok.error().c_str());
            std::fflush(stderr);
            std::_Exit(101);
          }
        }
        return G_SOURCE_REMOVE;
      },
      new Ready{app, std::move(setup_)}, [](gpointer data) { delete static_cast<Ready*>(data); });

  g_main_loop_run(loop);
  for (auto& [name, plugin] : core->plugins)
    if (plugin.exit) plugin.exit(app);
  // Detached playback threads and workers may still run; end without tearing
  // down what they use.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace shell
