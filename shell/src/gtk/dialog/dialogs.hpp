#pragma once

// The GTK dialogs behind the dialog plug-in. Main thread only: each call shows
// its dialog without an owner window and returns at once; `done` is called
// once, when the dialog closes.

#include <filesystem>
#include <functional>
#include <vector>

#include "shell/app.hpp"
#include "shell/dialog.hpp"

namespace shell::gtk::dialog {

// False in an application without the GTK backend (a headless test).
bool available(const AppHandle& app);

enum class Buttons { ok, ok_cancel, yes_no };

// `done` gets true for the affirmative button, false for the other or a close.
void show_message(const AppHandle& app, const shell::dialog::MessageOptions& options, Buttons buttons,
                  std::move_only_function<void(bool)> done);

// `done` gets the chosen entries; none when the user cancelled.
using Chosen = std::vector<std::filesystem::path>;
void show_open(const AppHandle& app, const shell::dialog::OpenOptions& options,
               std::move_only_function<void(Chosen)> done);
void show_save(const AppHandle& app, const shell::dialog::SaveOptions& options,
               std::move_only_function<void(Chosen)> done);

}  // namespace shell::gtk::dialog
