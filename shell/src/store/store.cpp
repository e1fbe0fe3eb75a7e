#include "shell/store.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <typeinfo>
#include <vector>

#include "builtins/resources.hpp"
#include "core.hpp"
#include "state.hpp"

namespace shell::store {

namespace detail {

namespace {

using Clock = std::chrono::steady_clock;

std::string refusal(std::string_view path) {
  return "store path \"" + std::string(path) +
         "\" is refused: it must be a relative path inside the application's config folder";
}

// The folder or a link inside it may have been replaced since the store was
// opened: a file outside the folder is never read or written.
std::expected<void, std::string> confined(const State& state) {
  if (stays_inside(state.folder, state.file)) return {};
  return std::unexpected(refusal(state.name));
}

// Runs on the task runtime while any delayed save is pending.
void run_delayed_saves(const std::shared_ptr<Registry>& registry) {
  auto& scheduler = registry->scheduler;
  std::unique_lock lock(scheduler.mutex);
  while (!scheduler.due.empty()) {
    auto now = Clock::now();
    auto next = std::min_element(scheduler.due.begin(), scheduler.due.end(), [](const auto& a, const auto& b) {
                  return a.second < b.second;
                })->second;
    if (next > now) {
      scheduler.wake.wait_until(lock, next);
      continue;
    }
    std::vector<std::shared_ptr<State>> ready;
    for (auto it = scheduler.due.begin(); it != scheduler.due.end();) {
      if (it->second <= now) {
        ready.push_back(it->first);
        it = scheduler.due.erase(it);
      } else {
        ++it;
      }
    }
    lock.unlock();
    for (auto& state : ready) {
      std::lock_guard store_lock(state->mutex);
      // An explicit save since the change has written it already.
      if (!state->dirty) continue;
      try {
        if (confined(*state) && write_file(state->file, format(state->entries))) state->dirty = false;
      } catch (const std::exception&) {
        // Text that is not UTF-8 cannot be written; the explicit save reports it.
      }
    }
    lock.lock();
  }
  scheduler.running = false;
}

// Called with the store's lock held.
void schedule_save(const AppHandle& app, const std::shared_ptr<Registry>& registry,
                   const std::shared_ptr<State>& state) {
  auto& scheduler = registry->scheduler;
  std::lock_guard lock(scheduler.mutex);
  scheduler.due[state] = Clock::now() + save_delay;
  if (scheduler.running) {
    scheduler.wake.notify_all();
    return;
  }
  scheduler.running = true;
  app.spawn([registry] { run_delayed_saves(registry); });
}

// Called with the store's lock held.
void cancel_save(Registry& registry, const std::shared_ptr<State>& state) {
  auto& scheduler = registry.scheduler;
  std::lock_guard lock(scheduler.mutex);
  if (scheduler.due.erase(state)) scheduler.wake.notify_all();
}

// Called with the store's lock held, after each change.
void changed(const AppHandle& app, const std::shared_ptr<State>& state, const std::string& key, const Json* value) {
  state->dirty = true;
  app.emit("store://change", Json{{"path", state->name},
                                  {"resourceId", state->rid ? Json(state->rid) : Json(nullptr)},
                                  {"key", key},
                                  {"value", value ? *value : Json(nullptr)},
                                  {"exists", value != nullptr}});
}

Json merged(const Json& defaults, const Json& loaded) {
  Json entries = defaults;
  for (const auto& [key, value] : loaded.items()) entries[key] = value;
  return entries;
}

}  // namespace

std::shared_ptr<Registry> find_registry(const AppHandle& app) { return app.find_state<Registry>(); }

void install_registry(const AppHandle& app) {
  // Kept with the application's managed state, so every open of one
  // application finds the same stores; runs on the main thread while the
  // application is built, before any call.
  if (!find_registry(app)) shell::detail::add_state(app.core(), typeid(Registry), std::make_shared<Registry>());
}

std::expected<Location, std::string> locate(const AppHandle& app, std::string_view path) {
  auto folder = app.app_config_dir();
  if (!folder) return std::unexpected(folder.error());
  auto refused = [&] { return std::unexpected(refusal(path)); };
  if (path.empty() || path.find('\0') != std::string_view::npos) return refused();
  std::filesystem::path relative{std::string(path)};
  if (relative.has_root_path()) return refused();
  for (const auto& part : relative)
    if (part == "..") return refused();
  relative = relative.lexically_normal();
  if (!relative.has_filename() || relative == ".") return refused();
  auto file = *folder / relative;
  return Location{std::move(*folder), std::move(file), relative.generic_string()};
}

bool stays_inside(const std::filesystem::path& folder, const std::filesystem::path& file) {
  // When the path cannot be resolved, nothing can be opened through it.
  std::error_code error;
  auto real_folder = std::filesystem::weakly_canonical(folder, error);
  auto real_file = error ? std::filesystem::path() : std::filesystem::weakly_canonical(file, error);
  if (error) return true;
  auto inside = real_file.lexically_relative(real_folder);
  return !inside.empty() && *inside.begin() != ".." && inside != ".";
}

namespace {

// With the registry's lock held: the store already loaded under this name, or
// at the file it names; else null, with `where` filled in once the file is
// known to resolve inside the folder. Every command opens its store by name: once loaded, that is a lookup in
// memory; the file system is asked again only when the file is read or written.
std::expected<std::shared_ptr<State>, std::string> known_state(const AppHandle& app, Registry& registry,
                                                               std::string_view path, std::optional<Location>& where) {
  if (auto it = registry.by_name.find(path); it != registry.by_name.end()) return it->second;
  auto located = locate(app, path);
  if (!located) return std::unexpected(located.error());
  if (auto it = registry.stores.find(located->file); it != registry.stores.end())
    return registry.by_name.emplace(path, it->second).first->second;
  if (!stays_inside(located->folder, located->file)) return std::unexpected(refusal(path));
  where = std::move(*located);
  return nullptr;
}

}  // namespace

std::expected<std::shared_ptr<State>, std::string> open_state(const AppHandle& app, Registry& registry,
                                                              std::string_view path, const Json& defaults) {
  std::lock_guard lock(registry.mutex);
  std::optional<Location> where;
  if (auto known = known_state(app, registry, path, where); !known || *known) return known;
  auto state = std::make_shared<State>();
  state->folder = std::move(where->folder);
  state->file = std::move(where->file);
  state->name = std::move(where->name);
  state->defaults = defaults;
  // A missing, unreadable or malformed file gives the defaults alone and is left as it is.
  auto text = read_file(state->file);
  auto loaded = text ? parse(*text) : std::nullopt;
  state->entries = loaded ? merged(defaults, *loaded) : defaults;
  registry.stores.emplace(state->file, state);
  registry.by_name.emplace(path, state);
  return state;
}

std::expected<std::shared_ptr<State>, std::string> loaded_state(const AppHandle& app, Registry& registry,
                                                                std::string_view path) {
  std::lock_guard lock(registry.mutex);
  std::optional<Location> where;
  if (auto known = known_state(app, registry, path, where); !known || *known) return known;
  return nullptr;
}

Resource::~Resource() {
  std::lock_guard lock(state->mutex);
  if (state->rid == id) state->rid = 0;
}

std::uint64_t resource_id(const AppHandle& app, Registry& registry, const std::shared_ptr<State>& state) {
  // Under the registry lock, so two pages loading one store at once get one id.
  std::lock_guard lock(registry.mutex);
  std::lock_guard store_lock(state->mutex);
  if (state->rid == 0) {
    auto resource = std::make_shared<Resource>(state);
    resource->id = resources(app).add(resource);
    state->rid = resource->id;
  }
  return state->rid;
}

std::shared_ptr<State> find_resource(const AppHandle& app, std::uint64_t rid) {
  if (rid > std::numeric_limits<ResourceId>::max()) return nullptr;
  auto resource = resources(app).get<Resource>(static_cast<ResourceId>(rid));
  return resource ? resource->state : nullptr;
}

void set(const AppHandle& app, const std::shared_ptr<Registry>& registry, const std::shared_ptr<State>& state,
         std::string key, Json value) {
  std::lock_guard lock(state->mutex);
  auto& slot = state->entries[key];
  slot = std::move(value);
  changed(app, state, key, &slot);
  schedule_save(app, registry, state);
}

bool erase(const AppHandle& app, const std::shared_ptr<Registry>& registry, const std::shared_ptr<State>& state,
           std::string_view key) {
  std::lock_guard lock(state->mutex);
  auto it = state->entries.find(key);
  if (it == state->entries.end()) return false;
  std::string name = it.key();
  state->entries.erase(it);
  changed(app, state, name, nullptr);
  schedule_save(app, registry, state);
  return true;
}

void clear(const AppHandle& app, const std::shared_ptr<Registry>& registry, const std::shared_ptr<State>& state) {
  std::lock_guard lock(state->mutex);
  if (state->entries.empty()) return;
  Json removed = std::exchange(state->entries, Json::object());
  for (const auto& [key, value] : removed.items()) changed(app, state, key, nullptr);
  schedule_save(app, registry, state);
}

void reset(const AppHandle& app, const std::shared_ptr<Registry>& registry, const std::shared_ptr<State>& state) {
  std::lock_guard lock(state->mutex);
  Json before = std::exchange(state->entries, state->defaults);
  bool any = false;
  for (const auto& [key, value] : before.items()) {
    if (state->entries.contains(key)) continue;
    changed(app, state, key, nullptr);
    any = true;
  }
  for (const auto& [key, value] : state->entries.items()) {
    auto old = before.find(key);
    if (old != before.end() && *old == value) continue;
    changed(app, state, key, &value);
    any = true;
  }
  if (any) schedule_save(app, registry, state);
}

std::expected<void, std::string> save(Registry& registry, const std::shared_ptr<State>& state) {
  std::lock_guard lock(state->mutex);
  cancel_save(registry, state);
  std::string text;
  try {
    text = format(state->entries);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  if (auto inside = confined(*state); !inside) return inside;
  auto written = write_file(state->file, text);
  if (written) state->dirty = false;
  return written;
}

void flush(Registry& registry) {
  std::vector<std::shared_ptr<State>> stores;
  {
    std::lock_guard lock(registry.mutex);
    for (const auto& [file, state] : registry.stores) stores.push_back(state);
  }
  for (const auto& state : stores) {
    bool dirty = false;
    {
      std::lock_guard lock(state->mutex);
      dirty = state->dirty;
    }
    // Only what changed: a store loaded from a malformed file keeps the file.
    if (dirty) (void)save(registry, state);
  }
}

std::expected<void, std::string> reload(Registry& registry, const std::shared_ptr<State>& state) {
  std::lock_guard lock(state->mutex);
  if (auto inside = confined(*state); !inside) return inside;
  auto text = read_file(state->file);
  Json entries = state->defaults;
  if (text) {
    auto loaded = parse(*text);
    if (!loaded) return std::unexpected("store \"" + state->name + "\" does not hold a single JSON object");
    entries = merged(state->defaults, *loaded);
  } else if (text.error() != std::errc::no_such_file_or_directory) {
    return std::unexpected(os_error(text.error()));
  }
  state->entries = std::move(entries);
  // Memory now matches the file; a pending save would only write it back.
  state->dirty = false;
  cancel_save(registry, state);
  return {};
}

}  // namespace detail

Store::Store(AppHandle app, std::shared_ptr<detail::Registry> registry, std::shared_ptr<detail::State> state)
    : app_(std::move(app)), registry_(std::move(registry)), state_(std::move(state)) {}

std::optional<Json> Store::get(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->entries.find(key);
  if (it == state_->entries.end()) return std::nullopt;
  return *it;
}

void Store::set(std::string key, Json value) { detail::set(app_, registry_, state_, std::move(key), std::move(value)); }

bool Store::erase(std::string_view key) { return detail::erase(app_, registry_, state_, key); }

std::expected<void, std::string> Store::save() { return detail::save(*registry_, state_); }

std::expected<Store, std::string> open(const AppHandle& app, std::string_view path) {
  auto registry = detail::find_registry(app);
  if (!registry) return std::unexpected("the store plug-in is not registered");
  auto state = detail::open_state(app, *registry, path, Json::object());
  if (!state) return std::unexpected(state.error());
  return Store(app, std::move(registry), std::move(*state));
}

}  // namespace shell::store
