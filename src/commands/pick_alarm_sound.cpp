#include <glib.h>

#include <memory>

#include "commands/commands.hpp"
#include "commands/settings.hpp"
#include "shell/dialog.hpp"
#include "shell/owned.hpp"

namespace vardello {

namespace {

shell::dialog::OpenOptions sound_dialog() {
  shell::dialog::OpenOptions options;
  options.title = "Alarm-Sound auswählen";
  options.filters = {{"Audio-Dateien", {"mp3", "wav", "ogg", "flac"}}};
  return options;
}

// The path as text: bytes that are not UTF-8 become U+FFFD.
std::string display_form(const std::filesystem::path& path) {
  shell::CString name(g_filename_display_name(path.c_str()));
  return name.get();
}

}  // namespace

CommandResult pick_alarm_sound(const shell::AppHandle& app) {
  // Blocks this worker until the user has answered the dialog.
  auto chosen = shell::dialog::pick_file(app, sound_dialog());
  if (!chosen) return std::unexpected(chosen.error());
  if (!*chosen) return nullptr;

  auto text = display_form(**chosen);
  auto changed =
      change_settings(app, [&](shell::store::Store& store) { store.set(std::string(alarm_sound_key), text); });
  if (!changed) return std::unexpected(changed.error());
  return text;
}

}  // namespace vardello
