#include "commands/commands.hpp"
#include "commands/settings.hpp"

namespace vardello {

namespace {

constexpr std::uint64_t default_interval_ms = 2500;

// Only a non-negative integer counts; a fraction, an exponent (2500.0 too), a
// number beyond 64 bits or another type gives the default.
std::uint64_t interval_from(const std::optional<shell::Json>& value) {
  if (!value) return default_interval_ms;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  return default_interval_ms;
}

}  // namespace

CommandResult get_alarm_interval(const shell::AppHandle& app) {
  auto store = open_settings(app);
  if (!store) return std::unexpected(store.error());
  return interval_from(store->get(alarm_interval_key));
}

CommandResult set_alarm_interval(const shell::AppHandle& app, std::uint64_t interval_ms) {
  auto changed = change_settings(app, [&](shell::store::Store& store) {
    store.set(std::string(alarm_interval_key), interval_ms);
  });
  if (!changed) return std::unexpected(changed.error());
  return nullptr;
}

}  // namespace vardello
