#pragma once

// The store plug-in's own records, shared by the C++ handle and the page commands.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "shell/app.hpp"
#include "shell/json.hpp"

namespace shell::store::detail {

inline constexpr std::chrono::milliseconds save_delay{100};

// One in-memory store. Everything but `folder`, `file` and `name` is guarded by `mutex`.
struct State {
  std::filesystem::path folder;  // the config folder it was opened under
  std::filesystem::path file;
  std::string name;  // relative to the config folder, as events and errors name it
  std::mutex mutex;
  Json entries = Json::object();
  Json defaults = Json::object();
  bool dirty = false;     // changed since the last save
  std::uint64_t rid = 0;  // 0 while no page holds the store open; written under the registry lock too
};

// What the application's resource table holds for a page's open store; once
// the page closes it, the store forgets the id.
struct Resource {
  std::shared_ptr<State> state;
  std::uint64_t id = 0;
  explicit Resource(std::shared_ptr<State> s) : state(std::move(s)) {}
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;
  ~Resource();
};

// Pending delayed saves. A single task on the runtime waits for them while any
// is pending, so the main loop never waits and no thread of our own is kept.
struct Scheduler {
  std::mutex mutex;
  std::condition_variable wake;
  std::map<std::shared_ptr<State>, std::chrono::steady_clock::time_point> due;
  bool running = false;
};

// Lock order: registry, then a store, then the scheduler or the resource table.
struct Registry {
  std::mutex mutex;
  std::map<std::filesystem::path, std::shared_ptr<State>> stores;
  // The same stores by the names they were opened by. The config folder is the
  // application's for its whole life, so a name once located always names the
  // same file, and every later open of it is one lookup.
  std::map<std::string, std::shared_ptr<State>, std::less<>> by_name;
  Scheduler scheduler;
};

// The registry that the plug-in's init put into the application, or null.
std::shared_ptr<Registry> find_registry(const AppHandle& app);
void install_registry(const AppHandle& app);

struct Location {
  std::filesystem::path folder;
  std::filesystem::path file;
  std::string name;
};
// Confines a page's or the program's store path to the config folder by its
// text alone; touches no file.
std::expected<Location, std::string> locate(const AppHandle& app, std::string_view path);
// Whether `file` still resolves inside `folder` through the file system (a
// symbolic link inside the folder must not lead out of it). Checked when a
// store is first opened and at every read or write of its file, and not at the
// opens in between, which find the store in memory.
bool stays_inside(const std::filesystem::path& folder, const std::filesystem::path& file);

// The loaded store for `path`, loading it (over `defaults`) if this is its first open.
std::expected<std::shared_ptr<State>, std::string> open_state(const AppHandle& app, Registry& registry,
                                                              std::string_view path, const Json& defaults);
// The store loaded for `path`, or null.
std::expected<std::shared_ptr<State>, std::string> loaded_state(const AppHandle& app, Registry& registry,
                                                                std::string_view path);

// The store's resource id, made on first use.
std::uint64_t resource_id(const AppHandle& app, Registry& registry, const std::shared_ptr<State>& state);
// The store a page holds as `rid`, or null.
std::shared_ptr<State> find_resource(const AppHandle& app, std::uint64_t rid);

// Changes: each announces itself and schedules a delayed save.
void set(const AppHandle& app, const std::shared_ptr<Registry>& registry, const std::shared_ptr<State>& state,
         std::string key, Json value);
bool erase(const AppHandle& app, const std::shared_ptr<Registry>& registry, const std::shared_ptr<State>& state,
           std::string_view key);
void clear(const AppHandle& app, const std::shared_ptr<Registry>& registry, const std::shared_ptr<State>& state);
void reset(const AppHandle& app, const std::shared_ptr<Registry>& registry, const std::shared_ptr<State>& state);

std::expected<void, std::string> save(Registry& registry, const std::shared_ptr<State>& state);
// Writes every store with a change not yet saved, at once; for the end of the process.
void flush(Registry& registry);
std::expected<void, std::string> reload(Registry& registry, const std::shared_ptr<State>& state);

// ---- the file (file.cpp) ----

// The file form: dump(2) of the object. Throws on text that is not UTF-8.
std::string format(const Json& entries);
// The entries of a file, or nothing unless it is exactly one JSON object.
std::optional<Json> parse(std::string_view text);
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& file);
// Creates the folders, writes a temporary file beside `file`, syncs it and
// renames it over `file`.
std::expected<void, std::string> write_file(const std::filesystem::path& file, std::string_view text);
// "<message> (os error <number>)"
std::string os_error(std::error_code error);

}  // namespace shell::store::detail
