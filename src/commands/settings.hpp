#pragma once

// The settings store "settings.json" that the alarm commands share.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/store.hpp"

namespace vardello {

inline constexpr std::string_view settings_file = "settings.json";
inline constexpr std::string_view alarm_sound_key = "alarm_sound_path";
inline constexpr std::string_view alarm_interval_key = "alarm_interval_ms";

// The settings store; an error reads "Store-Fehler: " and the store's description.
std::expected<shell::store::Store, std::string> open_settings(const shell::AppHandle& app);
// Opens the store, applies `change` to it and saves it, even when nothing changed; a failed
// save reads "Speichern fehlgeschlagen: " and the store's description.
std::expected<void, std::string> change_settings(const shell::AppHandle& app,
                                                 const std::function<void(shell::store::Store&)>& change);

// The stored sound path if it is a string; nothing when it is absent, of
// another type, or the store cannot be opened.
std::optional<std::string> read_alarm_sound_path(const shell::AppHandle& app);

}  // namespace vardello
