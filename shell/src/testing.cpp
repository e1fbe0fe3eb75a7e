/*
 * Test scaffolding that runs an application core with no windows. It provides a temporary folder
 * removed with its contents, a recorder backend that refuses windows and keeps every emitted
 * event, and helpers that build a minimal context and a permission set. HeadlessApp holds the
 * default GLib main context for its whole life. send, pump and pump_until wait by iterating that
 * context without blocking, so callbacks queued on it run on the test thread. Answers come back
 * through a slot shared with the callback and guarded by its own mutex.
 */
#include "shell/testing.hpp"

#include <glib.h>
#include <stdlib.h>

#include <cerrno>
#include <stdexcept>
#include <condition_variable>
#include <system_error>
#include <thread>

#include "core.hpp"
#include "shell/builder.hpp"

namespace shell::testing {

TempDir::TempDir(std::string_view prefix) {
  std::string name = "/tmp/" + std::string(prefix) + "-XXXXXX";
  // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer; on
  // failure, errno and the attempted name go into the thrown error.
  if (!mkdtemp(name.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + name);
  path = name;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(path, ignored);
}

// Building and focusing always fail with a message, and has_window is always false; emit appends
// under the mutex that events() also takes to copy the list.
struct HeadlessApp::Recorder final : detail::Backend {
  mutable std::mutex mutex;
  std::vector<Event> events;

  std::expected<void, std::string> build_window(WindowConfig) override {
    return std::unexpected("no windows in a headless application");
  }
  bool has_window(std::string_view) override { return false; }
  std::expected<void, std::string> focus_window(std::string_view) override {
    return std::unexpected("window not found");
  }
  void emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex);
    events.push_back({std::string(event), payload});
  }
};

// For example, nested_arrays(3) is "[[[]]]", a JSON text nested as deep as levels.
std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

Context minimal_context(std::string identifier, std::string product_name) {
  Context context;
  // product_name is copied here before it is moved into the package below, so these two lines must
  // keep this order.
  context.config.product_name = product_name;
  context.config.version = "1.0.0";
  context.config.identifier = std::move(identifier);
  context.package.name = std::move(product_name);
  context.package.version = {1, 0, 0, "", ""};
  context.assets = std::make_unique<Assets>();
  return context;
}

std::shared_ptr<const acl::PermissionSet> allow(const std::vector<std::string>& commands,
                                               std::string_view remote_pattern, std::string_view window) {
  // Each command gets two grants with the same window glob: one for the local context and one for
  // remote pages matching remote_pattern. If either pattern fails to parse, the call throws,
  // though the message names only the URL pattern.
  auto url = acl::parse_url_pattern(remote_pattern);
  auto label = acl::parse_glob(window);
  if (!url || !label) throw std::invalid_argument("allow: bad pattern " + std::string(remote_pattern));
  acl::Grants grants;
  for (const auto& command : commands) {
    auto& list = grants.allowed[command];
    list.push_back({acl::LocalContext{}, {*label}, {}, std::nullopt});
    list.push_back({acl::RemoteContext{*url}, {*label}, {}, std::nullopt});
  }
  return std::make_shared<const acl::PermissionSet>(acl::Manifests{}, std::move(grants));
}

HeadlessApp::HeadlessApp(Context context, std::filesystem::path root, std::vector<Plugin> plugins,
                         CommandHandler handler, unsigned workers)
    : recorder_(std::make_shared<Recorder>()) {
  // The context is acquired before the core exists; if install fails, it is released again before
  // throwing, because no destructor runs for a constructor that throws.
  g_main_context_acquire(g_main_context_default());
  auto core = detail::make_core(std::move(context), make_invoke_key(), std::move(handler), workers);
  // The core gets a raw pointer that is owned by recorder_; the destructor clears it again.
  core->backend = recorder_.get();
  core->config_root = root / "config";
  core->data_root = root / "data";
  core->cache_root = root / "cache";
  app_ = AppHandle(core);
  // A test whose plug-ins cannot start has nothing to test.
  if (auto ok = detail::install(app_, std::move(plugins)); !ok) {
    g_main_context_release(g_main_context_default());
    throw std::runtime_error(ok.error());
  }
}

HeadlessApp::~HeadlessApp() {
  // Let queued tasks finish while the main loop still runs for them.
  auto& core = app_.core();
  std::atomic<bool> done = false;
  // Resetting the task pool joins its workers, which can wait on work queued to the main loop. It
  // runs on another thread while this one keeps iterating, and a last loop dispatches whatever is
  // still pending.
  std::thread joiner([&] {
    core.tasks.reset();
    done = true;
  });
  while (!done) g_main_context_iteration(g_main_context_default(), FALSE), std::this_thread::yield();
  joiner.join();
  while (g_main_context_iteration(g_main_context_default(), FALSE)) {
  }
  // This leaves the core no pointer into recorder_, which is destroyed along with this object.
  core.backend = nullptr;
  g_main_context_release(g_main_context_default());
}

void HeadlessApp::manage_any(std::type_index type, std::shared_ptr<void> value) {
  detail::add_state(app_.core(), type, std::move(value));
}

const std::string& HeadlessApp::invoke_key() const { return app_.core().invoke_key; }

std::optional<Answer> HeadlessApp::send(Message message, Caller caller, std::chrono::milliseconds timeout,
                                        bool* routed) {
  struct Slot {
    std::mutex mutex;
    std::optional<Answer> answer;
  };
  // The slot is shared with the callback, so an answer that arrives after the timeout still writes
  // into live memory. With a zero timeout the loop never runs, and only an answer given during
  // route is returned.
  auto slot = std::make_shared<Slot>();
  bool taken = route(app_, std::move(message), std::move(caller), [slot](bool ok, Json value) {
    std::lock_guard lock(slot->mutex);
    slot->answer = Answer{ok, std::move(value)};
  });
  if (routed) *routed = taken;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(slot->mutex);
      if (slot->answer) return slot->answer;
    }
    // Sleeps for 200 µs only when nothing was dispatched, so a busy context is drained without
    // delay.
    if (!g_main_context_iteration(g_main_context_default(), FALSE))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::lock_guard lock(slot->mutex);
  return slot->answer;
}

void HeadlessApp::set_caller(Caller caller) { caller_ = std::move(caller); }

std::optional<Answer> HeadlessApp::call(std::string command, Json args, std::optional<Caller> caller,
                                        std::chrono::milliseconds timeout) {
  // An explicit caller wins over the one given to set_caller. Its page URL becomes the message's
  // origin, and the key is always the app's own.
  Caller who = caller ? *std::move(caller) : caller_;
  std::string url = who.page.url;
  return send({std::move(command), std::move(args), invoke_key(), std::move(url)}, std::move(who), timeout);
}

void HeadlessApp::pump(std::chrono::milliseconds duration) {
  pump_until([] { return false; }, duration);
}

bool HeadlessApp::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // done is checked before the deadline, so a condition already true returns true even with a zero
  // timeout.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!g_main_context_iteration(g_main_context_default(), FALSE))
      std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

std::vector<Event> HeadlessApp::events() const {
  std::lock_guard lock(recorder_->mutex);
  return recorder_->events;
}

}  // namespace shell::testing
