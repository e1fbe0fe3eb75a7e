#pragma once

// A built-in command group: a table from command name to a function that
// answers on the main thread.

#include <expected>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resources.hpp"
#include "shell/args.hpp"
#include "shell/invoke.hpp"
#include "shell/plugin.hpp"

namespace shell::builtins {

// One call as a command function sees it.
struct Request {
  Invoke& call;
  std::string_view command;  // without the group, as argument errors name it

  template <class T>
  std::expected<T, std::string> required(std::string_view key) const {
    return args::required<T>(call.args, key, command);
  }
  template <class T>
  std::expected<std::optional<T>, std::string> optional(std::string_view key) const {
    return args::optional<T>(call.args, key, command);
  }
  // The resource of type T whose id is the argument `key`; `what` names T in the error.
  template <class T>
  std::expected<std::shared_ptr<T>, std::string> resource(std::string_view key, std::string_view what) const;
  // A required list of strings.
  std::expected<std::vector<std::string>, std::string> strings(std::string_view key) const;
  // An argument error for `key`.
  std::string invalid(std::string_view key, std::string_view detail) const {
    return args::invalid(key, command, detail);
  }
};

// The resource of type T that `id` names; `what` names T in the error.
template <class T>
std::expected<std::shared_ptr<T>, std::string> resource_by_id(const AppHandle& app, const Json& id,
                                                               std::string_view what) {
  bool whole = id.is_number_unsigned() || (id.is_number_integer() && id.get<std::int64_t>() >= 0);
  if (!whole) return std::unexpected("a resource id must be a non-negative integer, not " + args::describe(id));
  auto n = id.get<std::uint64_t>();
  auto found = n <= UINT32_MAX ? resources(app).get<T>(static_cast<ResourceId>(n)) : nullptr;
  if (!found) return std::unexpected("no " + std::string(what) + " with resource id " + std::to_string(n));
  return found;
}

template <class T>
std::expected<std::shared_ptr<T>, std::string> Request::resource(std::string_view key, std::string_view what) const {
  auto id = required<std::uint64_t>(key);
  if (!id) return std::unexpected(id.error());
  return resource_by_id<T>(call.app, Json(*id), what);
}

using Result = std::expected<Json, std::string>;
using Command = std::function<Result(const Request& request)>;
using Commands = std::map<std::string, Command, std::less<>>;

// A group whose commands answer at once; a name it does not have is rejected
// as not found.
Plugin group(std::string name, Commands commands);

// The headless groups.
Plugin path_group();
Plugin app_group();
Plugin resources_group();

}  // namespace shell::builtins
