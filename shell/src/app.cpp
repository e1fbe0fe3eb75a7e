#include "shell/app.hpp"

#include <glib.h>

#include <cstdio>
#include <cstdlib>

#include "core.hpp"

namespace shell {

namespace detail {

std::shared_ptr<void> find_state(Core& core, std::type_index type) {
  for (auto& [t, value] : core.state)
    if (t == type) return value;
  std::fprintf(stderr, "state not managed: %s\n", type.name());
  std::abort();
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace detail

const Context& AppHandle::context() const { return *core_->context; }

void AppHandle::spawn(std::move_only_function<void()> task) const { core_->tasks->spawn(std::move(task)); }

void AppHandle::post(std::move_only_function<void()> fn) const { core_->main_queue->post(std::move(fn)); }

void AppHandle::emit(std::string_view event, const Json& payload) const {
  post([core = core_, event = std::string(event), payload] {
    if (core->backend) core->backend->emit(event, payload);
  });
}

namespace {

std::expected<std::filesystem::path, std::string> under(const std::optional<std::filesystem::path>& root,
                                                        const char* user_dir, const std::string& identifier) {
  if (root) return *root / identifier;
  if (!user_dir || !*user_dir) return std::unexpected("unknown path");
  return std::filesystem::path(user_dir) / identifier;
}

}  // namespace

std::expected<std::filesystem::path, std::string> AppHandle::app_config_dir() const {
  return under(core_->config_root, g_get_user_config_dir(), context().config.identifier);
}
std::expected<std::filesystem::path, std::string> AppHandle::app_data_dir() const {
  return under(core_->data_root, g_get_user_data_dir(), context().config.identifier);
}
std::expected<std::filesystem::path, std::string> AppHandle::app_cache_dir() const {
  return under(core_->cache_root, g_get_user_cache_dir(), context().config.identifier);
}

}  // namespace shell
