#include "commands/commands.hpp"
#include "commands/settings.hpp"

namespace vardello {

CommandResult get_alarm_sound(const shell::AppHandle& app) {
  if (auto path = read_alarm_sound_path(app)) return *path;
  return nullptr;
}

CommandResult clear_alarm_sound(const shell::AppHandle& app) {
  // Saved even when nothing was stored, so the file reflects the choice.
  auto changed = change_settings(app, [](shell::store::Store& store) { store.erase(alarm_sound_key); });
  if (!changed) return std::unexpected(changed.error());
  return nullptr;
}

}  // namespace vardello
