// The start-at-login entry's Exec quoting: for any executable path the writer
// accepts, a reader that undoes the key file's escapes (GKeyFile), splits the
// command line (g_shell_parse_argv) and expands the field codes gets back
// exactly [path, "--minimized"]. The entry written to disk reads as enabled.

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/autostart.hpp"
#include "support.hpp"
#include "shell/owned.hpp"

namespace {


struct Fixture {
  fuzz::PrivateHome home{fuzz::memory_folder()};
  std::filesystem::path file = home.root() / ".config" / "autostart" / "Vardello.desktop";
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

// Field codes as a desktop-entry launcher expands them: "%%" is a percent
// sign; any other code would be replaced by files or dropped, so the writer
// must leave none.
std::string expand_field_codes(std::string_view arg, const std::string& exec) {
  std::string out;
  for (std::size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] != '%') {
      out += arg[i];
      continue;
    }
    fuzz::require(i + 1 < arg.size() && arg[i + 1] == '%', "a field code in the Exec value", exec);
    out += '%';
    ++i;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& fx = fixture();
  std::string path(reinterpret_cast<const char*>(data), size);
  shell::autostart::Entry entry{fx.file, "Vardello", path, {"--minimized"}};
  auto text = shell::autostart::entry_text(entry);
  if (!text) {
    fuzz::require(!text.error().empty(), "a refusal without a reason", path);
    return 0;
  }
  fuzz::require(!path.empty() && path.front() == '/', "a relative executable path was accepted", path);

  shell::Owned<GKeyFile, g_key_file_unref> keys(g_key_file_new());
  fuzz::require(g_key_file_load_from_data(keys.get(), text->data(), text->size(), G_KEY_FILE_NONE, nullptr),
                "the entry is no key file", *text);
  shell::CString exec(g_key_file_get_string(keys.get(), "Desktop Entry", "Exec", nullptr));
  fuzz::require(exec != nullptr, "the entry has no Exec key", *text);
  fuzz::require(g_key_file_get_boolean(keys.get(), "Desktop Entry", "X-GNOME-Autostart-enabled", nullptr),
                "the entry is not marked enabled", *text);

  int argc = 0;
  char** raw_argv = nullptr;
  fuzz::require(g_shell_parse_argv(exec.get(), &argc, &raw_argv, nullptr), "the Exec value does not split", exec.get());
  shell::Owned<char*, g_strfreev> argv(raw_argv);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(expand_field_codes(argv.get()[i], exec.get()));
  fuzz::require(args.size() == 2 && args[0] == path && args[1] == "--minimized",
                "the Exec value does not give back [path, \"--minimized\"]", exec.get());

  auto written = shell::autostart::enable(entry);
  fuzz::require(written.has_value(), "enable failed", written ? "" : written.error());
  auto enabled = shell::autostart::is_enabled(entry);
  fuzz::require(enabled && *enabled, "a written entry does not read as enabled", *text);
  fuzz::require(shell::autostart::disable(entry).has_value(), "disable failed", path);
  enabled = shell::autostart::is_enabled(entry);
  fuzz::require(enabled && !*enabled, "a removed entry reads as enabled", path);
  return 0;
}
