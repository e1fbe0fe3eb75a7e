/*
 * Runs an application under GTK. Builder::run makes the core with at least eight worker threads
 * and initializes GTK. It creates the backend, whose last closed window quits the main loop, then
 * installs the built-in groups and the plug-ins. The setup hook is queued for the loop's first
 * iteration. After the loop ends, each plug-in's exit hook runs and the process ends with _Exit.
 */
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
  // hardware_concurrency can be 0; 4 cores gives 8 threads, 16 gives 16.
  auto core = detail::make_core(std::move(context), std::move(key_), std::move(handler_),
                                std::max(8u, std::thread::hardware_concurrency()));
  core->state = std::move(state_);
  AppHandle app(core);

  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("failed to initialize GTK: cannot open display");
  auto loop = g_main_loop_new(nullptr, FALSE);
  auto backend = std::make_unique<gtk::GtkBackend>(app);
  core->backend = backend.get();
  backend->on_last_window_closed = [loop] { g_main_loop_quit(loop); };

  // Built-in groups first, then the plug-ins in the order they were added.
  if (auto ok = detail::install(app, gtk::builtin_groups()); !ok) return ok;
  if (auto ok = detail::install(app, std::move(plugins_)); !ok) return ok;

  struct Ready {
    AppHandle app;
    SetupFn setup;
  };
  // High priority, so setup runs first once the loop starts, after every plug-in is installed.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* ready = static_cast<Ready*>(data);
        if (ready->setup) {
          if (auto ok = ready->setup(ready->app); !ok) {
            std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", ok.error().c_str());
            std::fflush(stderr);
            // A failed setup ends the process with code 101, skipping destructors.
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
  // _Exit neither flushes stdio nor runs destructors, hence the explicit flushes above.
  std::_Exit(0);
}

}  // namespace shell
