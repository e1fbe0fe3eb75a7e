#include "commands/commands.hpp"
#include "commands/settings.hpp"

namespace vardello {

CommandResult get_alarm_sound(const shell::AppHandle& app) {
  if (auto path = read_alarm_sound_path(app)) return *path;
  return nullptr;
}

CommandResult clear_alarm_sound(const shell::AppHandle& app) {
  auto store = open_settings(app);
  if (!store) return std::unexpected(store.error());
  // Saved even when nothing was stored, so the file reflects the choice.
  store->erase(alarm_sound_key);
  if (auto saved = save_settings(*store); !saved) return std::unexpected(saved.error());
  return nullptr;
}

}  // namespace vardello
