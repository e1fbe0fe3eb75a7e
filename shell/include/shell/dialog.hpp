#pragma once

// The native-dialog plug-in: message boxes and file choosers, for pages and for
// native code. Every dialog stands alone: it has no owner window, so no window
// of the application is blocked while it is open.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"
#include "shell/json.hpp"
#include "shell/plugin.hpp"

namespace shell::dialog {

// A named group of file-name extensions for a file dialog. An extension is the
// name's ending after a dot, without the dot ("mp3", "tar.gz"), and matches in
// any letter case: "mp3" lists "ALARM.MP3".
struct Filter {
  std::string name;
  std::vector<std::string> extensions;
};

enum class MessageKind { info, warning, error };

struct MessageOptions {
  std::string title;  // empty: the product name
  std::string message;
  MessageKind kind = MessageKind::info;
  std::optional<std::string> ok_label;      // the affirmative button
  std::optional<std::string> cancel_label;  // the negative button (ask and confirm)
};

struct OpenOptions {
  std::string title;  // empty: the product name
  std::vector<Filter> filters;  // the first is selected; none: every file is listed
  // A folder to start in, or a file whose folder is opened and which is preselected.
  std::optional<std::filesystem::path> default_path;
  bool multiple = false;   // several entries may be chosen
  bool directory = false;  // folders are chosen instead of files
};

struct SaveOptions {
  std::string title;  // empty: the product name
  std::vector<Filter> filters;
  // A folder to start in, or a file whose folder is opened and whose name is
  // proposed; a bare name is only proposed.
  std::optional<std::filesystem::path> default_path;
};

// The page commands, "plugin:dialog|<command>". Arguments are one JSON object;
// unknown keys are ignored, a known key with null counts as absent.
//
//   message  {"message": string, "title"?: string, "kind"?: "info"|"warning"|"error",
//             "okLabel"?: string}
//            -> null once the dialog is closed
//   ask      the same keys and "cancelLabel"?: string; buttons Yes and No
//            -> true for the affirmative button, false for the other or when closed
//   confirm  like ask; buttons OK and Cancel
//            -> like ask
//   open     {"title"?: string, "filters"?: [{"name": string, "extensions": [string, ...]}, ...],
//             "defaultPath"?: string, "multiple"?: boolean, "directory"?: boolean}
//            -> null when cancelled; else the chosen path as a string, or with
//               "multiple" an array of them
//   save     {"title"?: string, "filters"?: [...], "defaultPath"?: string}
//            -> null when cancelled; else the chosen path; an existing file is
//               only chosen after the user confirmed replacing it
//
// Paths are answered in their display form: bytes that are not UTF-8 become U+FFFD.
// "defaultPath" must be absolute; save also takes a bare file name.
// An extension must be non-empty, must not start with "." and must not hold any
// of / \ * ? [ ].
//
// A malformed argument rejects the call, before any dialog is shown, with
//   "invalid args `<key>` for command `<command>`: <what is wrong>"
// e.g. "invalid args `kind` for command `message`: unknown kind \"question\",
// expected \"info\", \"warning\" or \"error\"", and arguments that are no map with
// "invalid args for command `<command>`: invalid type: <what they are>, expected a map".
// Without the GTK backend (a headless application) a well-formed call is
// rejected with "native dialogs are not available in this application".

// The argument forms above, read into records; an error is the rejection text.
std::expected<MessageOptions, std::string> parse_message_options(const Json& args, std::string_view command);
std::expected<OpenOptions, std::string> parse_open_options(const Json& args);
std::expected<SaveOptions, std::string> parse_save_options(const Json& args);

// The file-name pattern that matches one extension in any letter case:
// "mp3" gives "*.[mM][pP]3".
std::string extension_pattern(std::string_view extension);

// The native-dialog plug-in "dialog".
Plugin plugin();

// Shows a file-open dialog for one file (options.multiple is ignored) and waits
// until it closes: the chosen path, or nothing when the user cancelled.
// The dialog is prepared and shown on the main thread, which keeps running;
// only the calling thread waits, inside a BlockingSection, so on a worker of
// the task runtime it takes no worker from other tasks. Call it from a worker
// thread: on the main thread it fails at once, since the dialog needs the main
// loop it would block.
std::expected<std::optional<std::filesystem::path>, std::string> pick_file(const AppHandle& app,
                                                                           const OpenOptions& options);

// Stands in for the native dialog of pick_file, e.g. in tests: registered as
// managed state, pick_file calls `open` on the calling thread instead.
struct FilePicker {
  std::function<std::expected<std::optional<std::filesystem::path>, std::string>(const OpenOptions&)> open;
};

}  // namespace shell::dialog
