// Placeholder until the service behind these commands lands: it answers an
// error instead of pretending to work.
#include "commands/commands.hpp"

namespace vardello {

CommandResult play_alarm(const shell::AppHandle&, const AlarmState&) { return std::unexpected("not available"); }
CommandResult stop_alarm(const AlarmState& state) {
  state.playing->store(false);
  return nullptr;
}

}  // namespace vardello
