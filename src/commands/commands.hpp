#pragma once

// The eight commands that page scripts call. Each answers a JSON value, or an
// error text that rejects the page's promise.

#include <cstdint>
#include <expected>
#include <string>

#include "commands/alarm_state.hpp"
#include "shell/app.hpp"
#include "shell/json.hpp"

namespace vardello {

using CommandResult = std::expected<shell::Json, std::string>;

CommandResult play_alarm(const shell::AppHandle& app, const AlarmState& state);
CommandResult stop_alarm(const AlarmState& state);
CommandResult open_manual(const shell::AppHandle& app);
CommandResult get_alarm_sound(const shell::AppHandle& app);
CommandResult pick_alarm_sound(const shell::AppHandle& app);
CommandResult clear_alarm_sound(const shell::AppHandle& app);
CommandResult get_alarm_interval(const shell::AppHandle& app);
CommandResult set_alarm_interval(const shell::AppHandle& app, std::uint64_t interval_ms);

}  // namespace vardello
