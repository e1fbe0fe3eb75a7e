#pragma once

// What the built-in command groups share on top of the shell's command model:
// arguments that name a resource by its id, and lists of bytes.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "resources.hpp"
#include "shell/command.hpp"

namespace shell::builtins {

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

// Takes every resource of its type.
template <class T>
std::string takes_any(const T&) {
  return {};
}

// An argument that holds the id of a resource of type T; T::resource_name
// names it in errors. `check` refuses a resource the argument does not take,
// with an error text, or takes it with an empty one.
template <class T, auto check = takes_any<T>>
struct Resource {
  std::shared_ptr<T> value;
  T* operator->() const { return value.get(); }
  T& operator*() const { return *value; }

  static std::expected<Resource, std::string> decode(const Invoke& call, std::string_view key,
                                                     std::string_view command) {
    auto id = args::required<std::uint64_t>(call.args, key, command);
    if (!id) return std::unexpected(std::move(id.error()));
    auto found = resource_by_id<T>(call.app, Json(*id), T::resource_name);
    if (!found) return std::unexpected(std::move(found.error()));
    if (std::string error = check(**found); !error.empty()) return std::unexpected(std::move(error));
    return Resource{*std::move(found)};
  }
};

// An argument that is a list of bytes (numbers 0 to 255).
struct Bytes {
  std::vector<std::uint8_t> value;

  static std::expected<Bytes, std::string> decode(const Invoke& call, std::string_view key, std::string_view command);
};

// The headless groups.
Plugin path_group();
Plugin app_group();
Plugin resources_group();

}  // namespace shell::builtins
