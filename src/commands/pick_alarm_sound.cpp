// Placeholder until the service behind these commands lands: it answers an
// error instead of pretending to work.
#include "commands/commands.hpp"

namespace vardello {

CommandResult pick_alarm_sound(const shell::AppHandle&) { return std::unexpected("not available"); }

}  // namespace vardello
