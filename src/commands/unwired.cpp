// Commands whose services have not landed yet answer an error instead of
// pretending to work. Each moves to its own file as it lands.
#include "commands/commands.hpp"

namespace vardello {

CommandResult play_alarm(const shell::AppHandle&, const AlarmState&) { return std::unexpected("not available"); }
CommandResult stop_alarm(const AlarmState& state) {
  state.playing->store(false);
  return nullptr;
}
CommandResult get_alarm_sound(const shell::AppHandle&) { return nullptr; }
CommandResult pick_alarm_sound(const shell::AppHandle&) { return std::unexpected("not available"); }
CommandResult clear_alarm_sound(const shell::AppHandle&) { return std::unexpected("not available"); }
CommandResult get_alarm_interval(const shell::AppHandle&) { return std::unexpected("not available"); }
CommandResult set_alarm_interval(const shell::AppHandle&, std::uint64_t) { return std::unexpected("not available"); }

}  // namespace vardello
