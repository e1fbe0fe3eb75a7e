#pragma once

// Start at login, the XDG way: an autostart desktop entry
// `$XDG_CONFIG_HOME/autostart/<name>.desktop` that runs the executable with the
// launch arguments.
//
// Page commands (all without arguments):
//   plugin:autostart|enable      writes the entry, answers null
//   plugin:autostart|disable     removes it (nothing to remove is fine), answers null
//   plugin:autostart|is_enabled  answers true when the entry is there and not switched off

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/plugin.hpp"

namespace shell::autostart {

struct Options {
  std::vector<std::string> args = {};  // launch arguments of the start-at-login entry
  std::optional<std::string> app_name = std::nullopt;  // absent: the package's product name
};

// The start-at-login plug-in "autostart". Its init reads the executable's path
// from /proc/self/exe and fails when it cannot.
Plugin plugin(Options options);

// What one start-at-login entry is made of.
struct Entry {
  std::filesystem::path file;        // the .desktop file
  std::string name;                  // shown to the user
  std::filesystem::path executable;  // absolute
  std::vector<std::string> args;
};

// `<config dir>/autostart/<name>.desktop`.
std::filesystem::path entry_file(const std::filesystem::path& config_dir, const std::string& name);

// The Exec value as it stands in the file: each argument quoted where needed,
// percent signs doubled, backslashes escaped for the key file. Refuses what a
// desktop entry cannot carry: control characters (newlines among them) and
// text that is not UTF-8.
std::expected<std::string, std::string> exec_value(const std::filesystem::path& executable,
                                                    const std::vector<std::string>& args);

// The whole desktop entry, marked enabled.
std::expected<std::string, std::string> entry_text(const Entry& entry);

// Writes the entry atomically (temporary file, then rename).
std::expected<void, std::string> enable(const Entry& entry);
// Removes the entry; an absent one is not an error.
std::expected<void, std::string> disable(const Entry& entry);
// Present and not switched off by `Hidden=true` or `X-GNOME-Autostart-enabled=false`.
// An entry that does not parse as a desktop entry runs nothing, so counts as off.
std::expected<bool, std::string> is_enabled(const Entry& entry);

// The running executable's absolute path.
std::expected<std::filesystem::path, std::string> current_executable();

}  // namespace shell::autostart
