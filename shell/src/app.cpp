/*
 * Implements the runtime core behind an application handle. make_core assembles the shared Core,
 * install registers plugins into it, and AppHandle passes work to the core's task pool, its
 * main-thread queue and its backend. Typed state is a list of type-index and pointer pairs:
 * find_state scans it and add_state appends to it. Directory queries use roots set on the core
 * first and fall back to the user's XDG directories from GLib.
 */
#include "shell/app.hpp"

#include <glib.h>

#include <cstdio>
#include <cstdlib>

#include "core.hpp"

namespace shell {

namespace detail {

std::shared_ptr<void> find_state(Core& core, std::type_index type) {
  // The scan runs in insertion order, so if a type was added twice, the first value added wins.
  for (auto& [t, value] : core.state)
    if (t == type) return value;
  return nullptr;
}

void add_state(Core& core, std::type_index type, std::shared_ptr<void> value) {
  core.state.emplace_back(type, std::move(value));
}

// Called when requested state is absent; the process ends instead of returning an empty value.
void state_not_managed(std::type_index type) {
  std::fprintf(stderr, "state not managed: %s\n", type.name());
  std::abort();
}

std::shared_ptr<Core> make_core(Context context, std::string invoke_key, CommandHandler handler, unsigned workers) {
  auto core = std::make_shared<Core>();
  core->context = std::make_unique<Context>(std::move(context));
  core->invoke_key = std::move(invoke_key);
  core->handler = std::move(handler);
  core->tasks = std::make_unique<TaskRuntime>(workers);
  return core;
}

std::expected<void, std::string> install(const AppHandle& app, std::vector<Plugin> plugins) {
  auto& core = app.core();
  for (auto& plugin : plugins) {
    // A name already present fails the whole call, and plugins installed earlier from the same
    // list stay installed. A repeat within one list is also caught, because each plugin is
    // registered before the next is checked.
    if (core.plugins.contains(plugin.name)) return std::unexpected("plugin " + plugin.name + " registered twice");
    // init runs before the plugin is registered, so a failing init leaves that plugin out and
    // stops the plugins after it.
    if (plugin.init)
      if (auto ok = plugin.init(app); !ok) return std::unexpected(ok.error());
    // The name is copied first because the plugin, name included, is moved into the map.
    auto name = plugin.name;
    core.plugins.emplace(std::move(name), std::move(plugin));
  }
  return {};
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace detail

const Context& AppHandle::context() const { return *core_->context; }

void AppHandle::spawn(std::move_only_function<void()> task) const { core_->tasks->spawn(std::move(task)); }

void AppHandle::post(std::move_only_function<void()> fn) const { core_->main_queue->post(std::move(fn)); }

void AppHandle::emit(std::string_view event, const Json& payload) const {
  // The event is copied into a string because the view may not outlive the posted call. The
  // backend is checked only when the call runs on the main queue.
  post([core = core_, event = std::string(event), payload] {
    if (core->backend) core->backend->emit(event, payload);
  });
}

std::filesystem::path AppHandle::user_dir(UserDir kind) const {
  const auto& core = *core_;
  auto pick = [](const std::optional<std::filesystem::path>& root, const char* dir) {
    // A null result from GLib gives an empty path, which app_dir turns into an error.
    return root ? *root : std::filesystem::path(dir ? dir : "");
  };
  switch (kind) {
    case UserDir::config: return pick(core.config_root, g_get_user_config_dir());
    case UserDir::data: return pick(core.data_root, g_get_user_data_dir());
    case UserDir::cache: return pick(core.cache_root, g_get_user_cache_dir());
  }
  return {};
}

namespace {

std::expected<std::filesystem::path, std::string> app_dir(const AppHandle& app, AppHandle::UserDir kind) {
  auto root = app.user_dir(kind);
  // Example: a config root of /home/u/.config and identifier org.x give /home/u/.config/org.x.
  if (root.empty()) return std::unexpected("unknown path");
  return root / app.context().config.identifier;
}

}  // namespace

std::expected<std::filesystem::path, std::string> AppHandle::app_config_dir() const {
  return app_dir(*this, UserDir::config);
}
std::expected<std::filesystem::path, std::string> AppHandle::app_data_dir() const {
  return app_dir(*this, UserDir::data);
}
std::expected<std::filesystem::path, std::string> AppHandle::app_cache_dir() const {
  return app_dir(*this, UserDir::cache);
}

}  // namespace shell
