#pragma once

// The shell's one command model. A plug-in or built-in group declares its
// commands as a table of entries {name, thread, handler}; each handler states
// the arguments it takes, and one decoder reads them from the call's arguments
// object with the shell's argument error texts. One boundary answers whatever
// a handler throws, so no exception ends the process or leaves a page waiting.
//
//   shell::Plugin p = shell::commands_plugin("demo", {
//       shell::command("greet", shell::Thread::main,
//                      [](shell::Invoke&, std::string name) { return "hello " + name; },
//                      shell::arg<std::string>("name")),
//   });
//
// A handler takes the call first and then one value per declared argument. It
// gives its answer as its return value: a JSON value (or anything JSON is made
// from), a std::expected of one (the error text rejects), std::expected<void,
// std::string> (success answers null), or void when it answers through
// `call.resolver` itself, possibly later (a dialog does).

#include <array>
#include <concepts>
#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/args.hpp"
#include "shell/invoke.hpp"
#include "shell/plugin.hpp"

namespace shell {

using Result = std::expected<Json, std::string>;

// Where a command's handler runs: on the main thread, where GTK lives, or on a
// worker of the task runtime, for anything that may block.
enum class Thread { main, worker };

// An argument read under `key`: arg<T> is required, arg<std::optional<T>> may
// be absent or null.
template <class T>
struct Arg {
  std::string_view key;
};

template <class T>
constexpr Arg<T> arg(std::string_view key) {
  return {key};
}

// Reads one declared argument of type T: a type of the shell's own (a resource
// looked up by its id, say) reads itself through a static member
//   std::expected<T, std::string> decode(const Invoke&, std::string_view key, std::string_view command);
// any other type is read as JSON by args::required. `command` names the
// command in errors.
template <class T>
struct Decode {
  static std::expected<T, std::string> read(const Invoke& call, std::string_view key, std::string_view command) {
    if constexpr (requires { T::decode(call, key, command); }) {
      return T::decode(call, key, command);
    } else {
      return args::required<T>(call.args, key, command);
    }
  }
};

template <class T>
struct Decode<std::optional<T>> {
  static std::expected<std::optional<T>, std::string> read(const Invoke& call, std::string_view key,
                                                           std::string_view command) {
    if (!call.args.is_object()) return std::optional<T>{};
    auto it = call.args.find(key);
    if (it == call.args.end() || it->is_null()) return std::optional<T>{};
    auto value = Decode<T>::read(call, key, command);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::optional<T>(*std::move(value));
  }
};

// A list of strings.
template <>
struct Decode<std::vector<std::string>> {
  static std::expected<std::vector<std::string>, std::string> read(const Invoke& call, std::string_view key,
                                                                   std::string_view command);
};

// Turns what a handler gave into the call's answer.
template <class R>
Result to_result(R&& value) {
  using T = std::remove_cvref_t<R>;
  if constexpr (std::same_as<T, Result>) {
    return std::forward<R>(value);
  } else if constexpr (std::same_as<T, std::expected<void, std::string>>) {
    if (!value) return std::unexpected(std::forward<R>(value).error());
    return Json(nullptr);
  } else if constexpr (requires { typename T::error_type; }) {
    if (!value) return std::unexpected(std::string(std::forward<R>(value).error()));
    return Json(*std::forward<R>(value));
  } else {
    return Json(std::forward<R>(value));
  }
}

// The rejection text for a throw out of a command.
std::string thrown_text(std::exception_ptr thrown);

// Rejects `call` with the text of the exception in flight, unless its resolver
// was given away (its new owner answers then). Call it from a catch block.
void reject_thrown(Invoke& call);

// The boundary every command passes: runs `task`, which answers `call`, and
// turns whatever it throws into the call's rejection.
template <class F>
void run_guarded(Invoke& call, F&& task) {
  try {
    std::forward<F>(task)(call);
  } catch (...) {
    reject_thrown(call);
  }
}

struct Command {
  std::string_view name;  // without the "plugin:<group>|" prefix
  Thread thread = Thread::main;
  // Decodes the arguments, runs the handler and answers the call. Called
  // inside the boundary, on the command's thread.
  std::function<void(Invoke& call)> run;
};

namespace detail {
template <class T>
bool decode_into(const Invoke& call, std::string_view key, std::string_view command, std::optional<T>& out,
                 std::string& error) {
  auto value = Decode<T>::read(call, key, command);
  if (!value) {
    error = std::move(value.error());
    return false;
  }
  out.emplace(*std::move(value));
  return true;
}
}  // namespace detail

template <class... Ts, class F>
  requires std::invocable<F&, Invoke&, Ts...>
Command command(std::string_view name, Thread thread, F handler, Arg<Ts>... params) {
  std::array<std::string_view, sizeof...(Ts)> keys{params.key...};
  auto run = [name, handler = std::move(handler), keys](Invoke& call) mutable {
    // Read in the declared order; the first argument that fails rejects the call.
    std::string error;
    std::tuple<std::optional<Ts>...> values;
    bool decoded = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (detail::decode_into(call, keys[I], name, std::get<I>(values), error) && ...);
    }(std::index_sequence_for<Ts...>{});
    if (!decoded) return call.resolver.reject(std::move(error));

    using R = std::invoke_result_t<F&, Invoke&, Ts...>;
    if constexpr (std::is_void_v<R>) {
      std::apply([&](auto&... v) { handler(call, std::move(*v)...); }, values);
    } else {
      call.resolver.answer(to_result(std::apply([&](auto&... v) { return handler(call, std::move(*v)...); }, values)));
    }
  };
  return {name, thread, std::move(run)};
}

// Runs one command for a call on its thread, inside the boundary.
void run_command(const Command& command, Invoke&& call);

// A plug-in whose page commands are `table`; a name it does not have is
// rejected as not found. Set `init` on the result where the plug-in needs one.
Plugin commands_plugin(std::string name, std::vector<Command> table);

}  // namespace shell
