/*
 * Writes, removes and reads the desktop entry that starts the program at login, kept in the
 * autostart folder of a configuration directory. exec_value builds the Exec line in two layers.
 * Each argument is first quoted and percent-escaped by the Exec rules, and then the whole line
 * gets the key file's backslash escaping. entry_text adds the name to form the entry. enable
 * writes it, disable deletes it, and is_enabled reads it back through GLib's key file parser.
 */
#include <glib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>

#include "shell/autostart.hpp"
#include "shell/owned.hpp"

namespace shell::autostart {

namespace {


constexpr const char* group = "Desktop Entry";

// What a desktop entry cannot carry: it is one UTF-8 line per key.
std::expected<void, std::string> check_text(std::string_view what, std::string_view text) {
  // UTF-8 is validated first because the loop below steps through the text one UTF-8 character at
  // a time.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return std::unexpected(std::string(what) + " is not valid UTF-8 and cannot be written to a desktop entry");
  for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
    if (g_unichar_iscntrl(g_utf8_get_char(p)))
      return std::unexpected(std::string(what) +
                             " contains a control character (such as a newline) and cannot be written to a "
                             "desktop entry safely");
  }
  return {};
}

// Characters that the Exec rules reserve: an argument holding one is quoted.
bool needs_quotes(std::string_view arg) {
  // An empty argument is quoted so that it stays as "" instead of vanishing.
  if (arg.empty()) return true;
  return arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
}

// One argument by the Exec quoting rules, with literal percent signs doubled
// so that none reads as a field code.
std::string exec_argument(std::string_view arg) {
  std::string out;
  bool quote = needs_quotes(arg);
  if (quote) out += '"';
  for (char c : arg) {
    // Only these four characters are escaped inside quotes. An unquoted argument holds none of
    // them, because each one makes needs_quotes true.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    // Percent is doubled whether or not the argument is quoted: 50% off becomes "50%% off", quoted
    // because of the space.
    if (c == '%') out += '%';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

// The string escapes of the key file, applied last: a reader undoes them first.
std::string key_file_escape(std::string_view value) {
  std::string out;
  for (char c : value) {
    // Example: the argument a"b becomes "a\"b" under the Exec rules and "a\\"b" in the file. A
    // reader turns it back into "a\"b" before applying the Exec rules.
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::filesystem::path entry_file(const std::filesystem::path& config_dir, const std::string& name) {
  // Example: /home/u/.config with name app gives /home/u/.config/autostart/app.desktop.
  return config_dir / "autostart" / (name + ".desktop");
}

std::expected<std::string, std::string> exec_value(const std::filesystem::path& executable,
                                                    const std::vector<std::string>& args) {
  if (!executable.is_absolute()) return std::unexpected("the executable's path is not absolute");
  // Each check returns its own message naming the value that failed, and the first bad value stops
  // the build.
  if (auto ok = check_text("the executable's path", executable.native()); !ok) return std::unexpected(ok.error());
  std::string exec = exec_argument(executable.native());
  for (const auto& arg : args) {
    if (auto ok = check_text("a launch argument", arg); !ok) return std::unexpected(ok.error());
    exec += ' ';
    exec += exec_argument(arg);
  }
  // The key-file escaping covers the whole line, including the backslashes that quoting added.
  return key_file_escape(exec);
}

std::expected<std::string, std::string> entry_text(const Entry& entry) {
  if (auto ok = check_text("the entry's name", entry.name); !ok) return std::unexpected(ok.error());
  auto exec = exec_value(entry.executable, entry.args);
  if (!exec) return std::unexpected(exec.error());
  std::string text = "[";
  text += group;
  text += "]\n";
  text += "Type=Application\n";
  text += "Version=1.0\n";
  // The name gets only the key-file escaping, because it is not part of Exec.
  text += "Name=" + key_file_escape(entry.name) + "\n";
  text += "Exec=" + *exec + "\n";
  text += "Terminal=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

std::expected<void, std::string> enable(const Entry& entry) {
  auto text = entry_text(entry);
  if (!text) return std::unexpected(text.error());
  auto dir = entry.file.parent_path();
  // Missing parent directories are created with owner-only access; an existing directory is left
  // as it is.
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
    return std::unexpected("failed to create " + dir.string() + ": " + std::strerror(errno));
  Error error;
  // GLib's consistent mode makes a reader see either the old content or the new, never a partial
  // write; the file gets mode 0644.
  if (!g_file_set_contents_full(entry.file.c_str(), text->data(), static_cast<gssize>(text->size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0644, error.out()))
    return std::unexpected(std::string("failed to write the start-at-login entry: ") + error.message());
  return {};
}

std::expected<void, std::string> disable(const Entry& entry) {
  std::error_code ec;
  // A missing file is not an error here, so disabling twice succeeds.
  std::filesystem::remove(entry.file, ec);
  if (ec) return std::unexpected("failed to remove the start-at-login entry: " + ec.message());
  return {};
}

std::expected<bool, std::string> is_enabled(const Entry& entry) {
  Owned<GKeyFile, g_key_file_unref> file(g_key_file_new());
  Error error;
  if (!g_key_file_load_from_file(file.get(), entry.file.c_str(), G_KEY_FILE_NONE, error.out())) {
    // A missing file, or one that does not parse as a key file, counts as disabled; any other read
    // failure is reported.
    if (g_error_matches(*error.out(), G_FILE_ERROR, G_FILE_ERROR_NOENT) ||
        (*error.out())->domain == G_KEY_FILE_ERROR)
      return false;
    return std::unexpected(std::string("failed to read the start-at-login entry: ") + error.message());
  }
  // A file without the Desktop Entry group also counts as disabled.
  if (!g_key_file_has_group(file.get(), group)) return false;
  // A key that is missing or not a boolean leaves the entry on.
  auto flag = [&](const char* key, bool fallback) {
    Error ignored;
    gboolean value = g_key_file_get_boolean(file.get(), group, key, ignored.out());
    return ignored ? fallback : value != FALSE;
  };
  // Either key can switch the entry off: Hidden=true or X-GNOME-Autostart-enabled=false gives
  // false.
  return !flag("Hidden", false) && flag("X-GNOME-Autostart-enabled", true);
}

std::expected<std::filesystem::path, std::string> current_executable() {
  std::error_code ec;
  // Resolves the running binary through the /proc link; on failure the error code's message is
  // returned.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("failed to determine the executable's path: " + ec.message());
  return path;
}

}  // namespace shell::autostart
