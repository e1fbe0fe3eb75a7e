/*
 * Decodes the Bytes argument: a required JSON array whose elements are integers from 0 to 255,
 * copied in order into a byte vector.
 */
#include "group.hpp"

namespace shell::builtins {

std::expected<Bytes, std::string> Bytes::decode(const Invoke& call, std::string_view key, std::string_view command) {
  auto value = args::required<Json>(call.args, key, command);
  if (!value) return std::unexpected(std::move(value.error()));
  Bytes out;
  bool ok = value->is_array();
  if (ok) out.value.reserve(value->size());
  for (std::size_t i = 0; ok && i < value->size(); ++i) {
    const auto& b = (*value)[i];
    // A float such as 1.0, a negative number or 256 ends the loop and fails the whole argument, so
    // no partial list is returned.
    ok = b.is_number_integer() && b.get<std::int64_t>() >= 0 && b.get<std::int64_t>() <= 255;
    if (ok) out.value.push_back(static_cast<std::uint8_t>(b.get<std::int64_t>()));
  }
  if (!ok)
    return std::unexpected(
        args::invalid(key, command, "invalid type: " + args::describe(*value) + ", expected a sequence of bytes"));
  return out;
}

}  // namespace shell::builtins
