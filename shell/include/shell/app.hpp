#pragma once

#include <any>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <type_traits>

#include "shell/json.hpp"

namespace shell {

struct Context;

namespace detail {
struct Core;
// The managed state of that type, or null.
std::shared_ptr<void> find_state(Core& core, std::type_index type);
// Adds managed state; main thread, before calls arrive.
void add_state(Core& core, std::type_index type, std::shared_ptr<void> value);
[[noreturn]] void state_not_managed(std::type_index type);
bool on_main_thread();
}  // namespace detail

// A cheap, copyable reference to the running application. Every member may be
// called from any thread unless it says otherwise.
class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<detail::Core> core) : core_(std::move(core)) {}

  const Context& context() const;

  // The managed state of type T registered with Builder::manage. The state
  // lives as long as the application; asking for an unregistered type aborts.
  template <class T>
  T& state() const {
    auto found = detail::find_state(*core_, typeid(T));
    if (!found) detail::state_not_managed(typeid(T));
    return *static_cast<T*>(found.get());
  }

  // The managed state of type T, or null when none is registered.
  template <class T>
  std::shared_ptr<T> find_state() const {
    return std::static_pointer_cast<T>(detail::find_state(*core_, typeid(T)));
  }

  // Runs `task` on a worker thread of the task runtime.
  void spawn(std::move_only_function<void()> task) const;
  // Runs `fn` on the main thread, after what was posted before it: at once
  // when called there with nothing waiting, otherwise later. Never waits.
  void post(std::move_only_function<void()> fn) const;
  // Runs `fn` on the main thread and waits for its result. On the main thread
  // it runs at once; from a worker it must not be called while holding a lock
  // that the main thread may take.
  template <class F>
  auto on_main(F fn) const -> std::invoke_result_t<F&> {
    if (detail::on_main_thread()) return fn();
    using R = std::invoke_result_t<F&>;
    auto done = std::make_shared<std::promise<R>>();
    auto result = done->get_future();
    post([done, fn = std::move(fn)]() mutable {
      if constexpr (std::is_void_v<R>) {
        fn();
        done->set_value();
      } else {
        done->set_value(fn());
      }
    });
    return result.get();
  }

  // Sends `event` with `payload` to every listener of every page.
  void emit(std::string_view event, const Json& payload) const;

  // The user's folder of each kind (the XDG ones), or what a test put in its place.
  enum class UserDir { config, data, cache };
  std::filesystem::path user_dir(UserDir kind) const;

  // Per-user folders named by the application identifier.
  std::expected<std::filesystem::path, std::string> app_config_dir() const;
  std::expected<std::filesystem::path, std::string> app_data_dir() const;
  std::expected<std::filesystem::path, std::string> app_cache_dir() const;

  detail::Core& core() const { return *core_; }
  explicit operator bool() const { return static_cast<bool>(core_); }

 private:
  std::shared_ptr<detail::Core> core_;
};

}  // namespace shell
