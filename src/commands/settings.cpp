/*
 * Wraps the store plug-in's "settings.json" for the alarm commands. open_settings and
 * change_settings turn store failures into German error texts for the page. read_alarm_sound_path
 * opens the store itself and turns every failure into an empty answer.
 */
#include "commands/settings.hpp"

namespace vardello {

std::expected<shell::store::Store, std::string> open_settings(const shell::AppHandle& app) {
  auto store = shell::store::open(app, settings_file);
  if (!store) return std::unexpected("Store-Fehler: " + store.error());
  return store;
}

std::expected<void, std::string> change_settings(const shell::AppHandle& app,
                                                 const std::function<void(shell::store::Store&)>& change) {
  auto store = open_settings(app);
  if (!store) return std::unexpected(store.error());
  change(*store);
  auto saved = store->save();
  if (!saved) return std::unexpected("Speichern fehlgeschlagen: " + saved.error());
  return {};
}

std::optional<std::string> read_alarm_sound_path(const shell::AppHandle& app) {
  auto store = shell::store::open(app, settings_file);
  if (!store) return std::nullopt;
  // A missing key and a failed open both give nullopt, so callers cannot tell an unset sound from
  // an unreadable store.
  auto value = store->get(alarm_sound_key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace vardello
