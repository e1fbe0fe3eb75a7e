#pragma once

#include <any>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "shell/app.hpp"
#include "shell/context.hpp"
#include "shell/invoke.hpp"
#include "shell/plugin.hpp"

namespace shell {

// Called once on the main thread when the event loop is ready; an error is fatal.
using SetupFn = std::function<std::expected<void, std::string>(const AppHandle& app)>;

// Collects what the application is made of, then builds and runs it.
class Builder {
 public:
  Builder();  // with a fresh invoke key for this process

  Builder& plugin(Plugin plugin);
  template <class T>
  Builder& manage(T value) {
    return manage_any(typeid(T), std::make_shared<T>(std::move(value)));
  }
  Builder& on_command(CommandHandler handler);
  Builder& setup(SetupFn setup);

  // Builds the application from the context and runs the event loop until the
  // last window closes; then the process exits with 0. Returns only when the
  // application cannot be built, with the reason.
  std::expected<void, std::string> run(Context context) &&;

  const std::string& invoke_key() const { return key_; }

 private:
  Builder& manage_any(std::type_index type, std::shared_ptr<void> value);

  std::string key_;
  std::vector<Plugin> plugins_;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> state_;
  CommandHandler handler_;
  SetupFn setup_;
};

// 16 bytes from the system's random source, as 32 hexadecimal digits.
std::string make_invoke_key();

}  // namespace shell
