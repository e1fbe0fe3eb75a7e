// Placeholder until the service behind these commands lands: it answers an
// error instead of pretending to work.
#include "commands/commands.hpp"

namespace vardello {

CommandResult get_alarm_interval(const shell::AppHandle&) { return std::unexpected("not available"); }
CommandResult set_alarm_interval(const shell::AppHandle&, std::uint64_t) { return std::unexpected("not available"); }

}  // namespace vardello
