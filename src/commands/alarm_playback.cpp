#include <sys/stat.h>

#include <string>
#include <system_error>
#include <thread>

#include "commands/commands.hpp"
#include "commands/playback.hpp"
#include "commands/settings.hpp"

namespace vardello {

CommandResult play_alarm(const shell::AppHandle& app, const AlarmState& state) {
  const auto path = read_alarm_sound_path(app);
  // Follows links; any entry passes, a folder too. A path with a NUL byte names nothing.
  struct stat entry {};
  if (!path || path->find('\0') != std::string::npos || ::stat(path->c_str(), &entry) != 0)
    return std::unexpected(std::string("Kein Custom-Sound gesetzt"));
  state.playing->store(true);
  try {
    std::thread(alarm_playback_thread, *path, state.playing).detach();
  } catch (const std::system_error&) {
    // The system refused a thread: nothing plays, and the page's next call tries again.
  }
  return nullptr;
}

CommandResult stop_alarm(const AlarmState& state) {
  state.playing->store(false);
  return nullptr;
}

}  // namespace vardello
