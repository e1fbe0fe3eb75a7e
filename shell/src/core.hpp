#pragma once

// The application's shared record, private to the shell.

#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "builtins/resources.hpp"
#include "shell/app.hpp"
#include "shell/context.hpp"
#include "shell/invoke.hpp"
#include "shell/plugin.hpp"
#include "shell/tasks.hpp"
#include "shell/window.hpp"

struct _GSource;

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

// Functions posted to the main thread, run there in the order posted. One
// source, made with the queue and attached to the main loop for its whole
// life, drains them: a burst of posts costs one wake-up, posting allocates
// nothing inside the main loop, and the hand-over goes through a lock that
// race detectors can see (the main loop's own locking is hidden from them).
class MainQueue {
 public:
  static std::shared_ptr<MainQueue> create();
  ~MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  void post(std::move_only_function<void()> fn);

 private:
  MainQueue();
  static int dispatch(_GSource* source, int (*callback)(void*), void* data);
  void drain();

  std::mutex mutex_;
  std::deque<std::move_only_function<void()>> pending_;
  _GSource* source_;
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

}  // namespace shell::detail
