#pragma once

// An application without windows for tests: managed state, the task runtime,
// plug-ins, the command channel and private per-user folders. Emitted events
// are recorded instead of delivered. The thread that makes it is its main thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/acl.hpp"
#include "shell/app.hpp"
#include "shell/channel.hpp"
#include "shell/context.hpp"
#include "shell/invoke.hpp"
#include "shell/plugin.hpp"

namespace shell::testing {

// A fresh folder under /tmp, removed with all it holds when the value goes.
struct TempDir {
  explicit TempDir(std::string_view prefix = "shell-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::filesystem::path path;
};

// A context with only the identity set; no permission set, so the channel
// refuses everything unless `acl` is given.
Context minimal_context(std::string identifier, std::string product_name);

// `levels` arrays nested in each other as JSON text: "[[...]]".
std::string nested_arrays(std::size_t levels);

// A permission set that lets window `window` call each of `commands` from
// local pages and from remote pages that `remote_pattern` (a URL pattern) matches.
std::shared_ptr<const acl::PermissionSet> allow(const std::vector<std::string>& commands,
                                               std::string_view remote_pattern, std::string_view window = "main");

struct Answer {
  bool ok;
  Json value;
};

struct Event {
  std::string name;
  Json payload;
};

class HeadlessApp {
 public:
  // `root` holds the config, data and cache folders ("config", "data", "cache").
  HeadlessApp(Context context, std::filesystem::path root, std::vector<Plugin> plugins = {},
              CommandHandler handler = {}, unsigned workers = 4);
  ~HeadlessApp();
  HeadlessApp(const HeadlessApp&) = delete;
  HeadlessApp& operator=(const HeadlessApp&) = delete;

  const AppHandle& app() const { return app_; }

  template <class T>
  void manage(T value) {
    manage_any(typeid(T), std::make_shared<T>(std::move(value)));
  }

  // Who `call` calls as when not told: at first window "main" on a local page.
  void set_caller(Caller caller);

  // Sends a call through the channel with the right key, as `caller`, and
  // waits (running the main loop) for its answer. Nothing when no answer came
  // within `timeout`.
  std::optional<Answer> call(std::string command, Json args = Json::object(), std::optional<Caller> caller = {},
                             std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Like `call` with any message, for key and shape tests; `routed` tells whether the channel took it.
  std::optional<Answer> send(Message message, Caller caller, std::chrono::milliseconds timeout, bool* routed = nullptr);

  const std::string& invoke_key() const;

  // Runs the main loop for a while.
  void pump(std::chrono::milliseconds duration);
  // Runs the main loop until `done` holds or `timeout` passed; tells whether it holds.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  std::vector<Event> events() const;

 private:
  void manage_any(std::type_index type, std::shared_ptr<void> value);
  struct Recorder;
  std::shared_ptr<Recorder> recorder_;
  AppHandle app_;
  Caller caller_{"main", "main", {Page::Kind::local, "app://localhost/index.html"}};
};

}  // namespace shell::testing
