/*
 * Reads typed command arguments out of a JSON arguments object and turns failures into the shell's
 * argument error text. `required` finds the key, passes the value to the Reader specialised for
 * the wanted type, and on a missing key or wrong type builds the message from `invalid`,
 * `describe` and that Reader's `expected` phrase; `optional` first treats an absent key or null as
 * nothing, then defers to `required`.
 */
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/json.hpp"

namespace shell::args {

// Describes what a JSON value is, for argument errors: `string "5000"`, `integer -1`.
std::string describe(const Json& value);

// "invalid args `key` for command `command`: " + detail
std::string invalid(std::string_view key, std::string_view command, std::string_view detail);

namespace detail {
// Only declared, so asking for a type without a specialisation below fails to compile.
template <class T>
struct Reader;

template <>
struct Reader<std::uint64_t> {
  static constexpr std::string_view expected = "an unsigned 64-bit integer";
  static std::optional<std::uint64_t> read(const Json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    // A signed integer counts when it is not negative: -1 is refused, 0 is read as 0.
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
  }
};
template <>
struct Reader<std::int64_t> {
  static constexpr std::string_view expected = "a 64-bit integer";
  static std::optional<std::int64_t> read(const Json& v) {
    // Signed integers pass here; unsigned ones go through the range check below.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    // An unsigned value above INT64_MAX, such as 9223372036854775808, is refused instead of
    // wrapping to a negative.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
      return static_cast<std::int64_t>(v.get<std::uint64_t>());
    return std::nullopt;
  }
};
// A type JSON holds as it is: read when `is` says the value is one.
template <class T, auto is>
struct Plain {
  static std::optional<T> read(const Json& v) {
    if ((v.*is)()) return v.get<T>();
    return std::nullopt;
  }
};
template <>
struct Reader<double> : Plain<double, &Json::is_number> {
  static constexpr std::string_view expected = "a number";
};
template <>
struct Reader<bool> : Plain<bool, &Json::is_boolean> {
  static constexpr std::string_view expected = "a boolean";
};
template <>
struct Reader<std::string> : Plain<std::string, &Json::is_string> {
  static constexpr std::string_view expected = "a string";
};
template <>
struct Reader<Json> {
  static constexpr std::string_view expected = "any value";
  static std::optional<Json> read(const Json& v) { return v; }
};
}  // namespace detail

// Reads the required argument `key` of `command` from an arguments object.
template <class T>
std::expected<T, std::string> required(const Json& args, std::string_view key, std::string_view command) {
  const Json* value = nullptr;
  // Arguments that are not an object, null included, are reported as missing the key.
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) value = &*it;
  }
  if (!value) {
    return std::unexpected(invalid(key, command,
                                   "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  if (auto v = detail::Reader<T>::read(*value)) return *std::move(v);
  return std::unexpected(invalid(key, command,
                                 "invalid type: " + describe(*value) + ", expected " +
                                     std::string(detail::Reader<T>::expected)));
}

// Like `required`, but an absent key or null gives nothing.
template <class T>
std::expected<std::optional<T>, std::string> optional(const Json& args, std::string_view key,
                                                      std::string_view command) {
  // Unlike `required`, arguments that are not an object give nothing instead of an error.
  if (!args.is_object()) return std::optional<T>{};
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<T>{};
  // Only a present, non-null value reaches here, so any error is a type error.
  auto v = required<T>(args, key, command);
  if (!v) return std::unexpected(v.error());
  return std::optional<T>(*std::move(v));
}

}  // namespace shell::args
