#pragma once

// The application's shared record, private to the shell.

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "builtins/resources.hpp"
#include "main_queue.hpp"
#include "shell/app.hpp"
#include "shell/context.hpp"
#include "shell/invoke.hpp"
#include "shell/plugin.hpp"
#include "shell/tasks.hpp"
#include "shell/window.hpp"

namespace shell::detail {

// What owns the windows. The GTK backend implements it; headless tests run without one.
struct Backend {
  virtual ~Backend() = default;
  virtual std::expected<void, std::string> build_window(WindowConfig config) = 0;
  virtual bool has_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> focus_window(std::string_view label) = 0;
  // Delivers an event to every listening page. Main thread.
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

struct Core {
  std::unique_ptr<Context> context;
  std::string invoke_key;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> state;
  std::map<std::string, Plugin, std::less<>> plugins;
  CommandHandler handler;
  std::unique_ptr<TaskRuntime> tasks;
  std::shared_ptr<MainQueue> main_queue = MainQueue::create();
  Backend* backend = nullptr;
  // What pages hold by number: menus, images, open stores.
  ResourceTable resources;
  // Replaces the user's config/data/cache roots (tests run in private folders).
  std::optional<std::filesystem::path> config_root, data_root, cache_root;
};

// The record that the GTK runner and the headless test app both start from.
std::shared_ptr<Core> make_core(Context context, std::string invoke_key, CommandHandler handler, unsigned workers);

// Initialises each plug-in in turn and registers it under its name; the first
// failing init, or a name taken twice, ends it with a text that says which.
std::expected<void, std::string> install(const AppHandle& app, std::vector<Plugin> plugins);

}  // namespace shell::detail
