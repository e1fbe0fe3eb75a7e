// The dialog commands' argument forms and the case-blind extension pattern;
// headless, so that they are tested without a display.
#include <glib.h>

#include "shell/args.hpp"
#include "shell/dialog.hpp"

namespace shell::dialog {

namespace {

// A map of arguments; an absent one arrives as an empty map.
std::expected<void, std::string> check_map(const Json& args, std::string_view command) {
  // Only a JSON object passes, and an empty map counts as one. Anything else fails with a message
  // that names the command and describes the value that arrived.
  if (args.is_object()) return {};
  return std::unexpected("invalid args for command `" + std::string(command) + "`: invalid type: " +
                         args::describe(args) + ", expected a map");
}

// A missing kind means info. Matching is case-sensitive, so "Warning" fails. The error quotes the
// rejected text through Json::dump, so its quotes and escapes show as they were sent.
std::expected<MessageKind, std::string> read_kind(const Json& args, std::string_view command) {
  auto kind = args::optional<std::string>(args, "kind", command);
  if (!kind) return std::unexpected(kind.error());
  if (!*kind || **kind == "info") return MessageKind::info;
  if (**kind == "warning") return MessageKind::warning;
  if (**kind == "error") return MessageKind::error;
  return std::unexpected(args::invalid(
      "kind", command, "unknown kind " + Json(**kind).dump() + ", expected \"info\", \"warning\" or \"error\""));
}

// Characters that would make an extension a pattern or a path.
constexpr std::string_view not_in_extension = "/\\*?[]";

// Returns a description of what is wrong, or nullopt if the extension is usable. For example,
// "txt" passes, ".txt" fails for its leading dot and "t*t" fails for the star. The checks matter
// because extension_pattern puts "*." in front and brackets the letters, so the extension must
// hold no glob or path characters of its own.
std::optional<std::string> extension_problem(std::string_view extension) {
  if (extension.empty()) return "is empty";
  if (extension.front() == '.') return "must not start with \".\"";
  if (extension.find_first_of(not_in_extension) != std::string_view::npos)
    return "must not hold any of / \\ * ? [ ]";
  return std::nullopt;
}

// A missing or null "filters" gives an empty list. Otherwise every entry must be a map with a
// string name and a non-empty array of extensions that pass extension_problem. The first bad entry
// ends parsing, so no partial list is ever returned.
std::expected<std::vector<Filter>, std::string> read_filters(const Json& args, std::string_view command) {
  auto fail = [&](const std::string& detail) { return std::unexpected(args::invalid("filters", command, detail)); };
  auto found = args.find("filters");
  if (found == args.end() || found->is_null()) return std::vector<Filter>{};
  if (!found->is_array()) return fail("invalid type: " + args::describe(*found) + ", expected a sequence of filters");

  std::vector<Filter> filters;
  for (std::size_t i = 0; i < found->size(); ++i) {
    const Json& entry = (*found)[i];
    // The index counts from zero, so the third entry is reported as "filter 2: ".
    auto at = "filter " + std::to_string(i) + ": ";
    if (!entry.is_object())
      return fail(at + "invalid type: " + args::describe(entry) + ", expected a map with name and extensions");
    auto name = entry.find("name");
    if (name == entry.end() || !name->is_string()) return fail(at + "`name` must be a string");
    auto extensions = entry.find("extensions");
    // A missing, non-array or empty extensions value is rejected, so each Filter that is returned
    // holds at least one extension.
    if (extensions == entry.end() || !extensions->is_array() || extensions->empty())
      return fail(at + "`extensions` must be a non-empty sequence of strings");
    Filter filter{name->get<std::string>(), {}};
    for (const Json& extension : *extensions) {
      if (!extension.is_string())
        return fail(at + "invalid type: " + args::describe(extension) + ", expected an extension string");
      if (auto problem = extension_problem(extension.get_ref<const std::string&>()))
        return fail(at + "extension " + extension.dump() + " " + *problem);
      filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// A missing defaultPath gives nullopt, and an absolute path is accepted in both modes. With
// bare_name set, a single file name is also accepted. For example, "report.txt" passes for save
// but fails for open, "docs/report.txt" fails for both because it has a parent, and "." and ".."
// are always rejected.
std::expected<std::optional<std::filesystem::path>, std::string> read_default_path(const Json& args,
                                                                                   std::string_view command,
                                                                                   bool bare_name) {
  auto text = args::optional<std::string>(args, "defaultPath", command);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::nullopt;
  std::filesystem::path path(**text);
  if (path.is_absolute()) return path;
  if (bare_name && !path.has_parent_path() && path.has_filename() && path != "." && path != "..") return path;
  return std::unexpected(args::invalid("defaultPath", command,
                                       std::string(bare_name ? "expected an absolute path or a file name"
                                                             : "expected an absolute path") +
                                           ", got " + Json(**text).dump()));
}

// What open and save share.
template <class Options>
std::expected<Options, std::string> read_file_options(const Json& args, std::string_view command, bool bare_name) {
  // The arguments are checked in a fixed order: map, title, filters, defaultPath. Only the first
  // error is returned, so a bad title hides a bad filter list. Options must be
  // default-constructible and have title, filters and default_path members.
  if (auto map = check_map(args, command); !map) return std::unexpected(map.error());
  auto title = args::optional<std::string>(args, "title", command);
  if (!title) return std::unexpected(title.error());
  auto filters = read_filters(args, command);
  if (!filters) return std::unexpected(filters.error());
  auto path = read_default_path(args, command, bare_name);
  if (!path) return std::unexpected(path.error());
  Options options;
  // A missing title becomes an empty string, not an absent value.
  options.title = title->value_or("");
  options.filters = std::move(*filters);
  options.default_path = std::move(*path);
  return options;
}

// g_unichar_to_utf8 writes between 1 and 6 bytes and does not terminate them. Only the count it
// returns is appended.
void append_char(std::string& out, gunichar c) {
  char bytes[6];
  out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
}

}  // namespace

// The message is required; title, kind, okLabel and cancelLabel are optional. They are checked in
// this order, and the first error wins. The two labels are passed on as optionals, so an unset
// label stays unset.
std::expected<MessageOptions, std::string> parse_message_options(const Json& args, std::string_view command) {
  if (auto map = check_map(args, command); !map) return std::unexpected(map.error());
  auto message = args::required<std::string>(args, "message", command);
  if (!message) return std::unexpected(message.error());
  auto title = args::optional<std::string>(args, "title", command);
  if (!title) return std::unexpected(title.error());
  auto kind = read_kind(args, command);
  if (!kind) return std::unexpected(kind.error());
  auto ok = args::optional<std::string>(args, "okLabel", command);
  if (!ok) return std::unexpected(ok.error());
  auto cancel = args::optional<std::string>(args, "cancelLabel", command);
  if (!cancel) return std::unexpected(cancel.error());
  // The aggregate order is title, message, kind, ok label, cancel label, and it must match
  // MessageOptions' field order.
  return MessageOptions{title->value_or(""), std::move(*message), *kind, std::move(*ok), std::move(*cancel)};
}

// Passes bare_name false, so an open dialog's defaultPath must be absolute. A shared-option error
// is returned before multiple and directory are read. Both flags default to false.
std::expected<OpenOptions, std::string> parse_open_options(const Json& args) {
  auto options = read_file_options<OpenOptions>(args, "open", false);
  // The expected is returned unchanged, so it still carries the error.
  if (!options) return options;
  auto multiple = args::optional<bool>(args, "multiple", "open");
  if (!multiple) return std::unexpected(multiple.error());
  auto directory = args::optional<bool>(args, "directory", "open");
  if (!directory) return std::unexpected(directory.error());
  options->multiple = multiple->value_or(false);
  options->directory = directory->value_or(false);
  return options;
}

// Save adds no options of its own. It differs from open only in accepting a bare file name as
// defaultPath.
std::expected<SaveOptions, std::string> parse_save_options(const Json& args) {
  return read_file_options<SaveOptions>(args, "save", true);
}

// Builds a case-blind glob by bracketing every character that has different case forms. For
// example, "Jpg" gives "*.[jJ][pP][gG]" and "7z" gives "*.7[zZ]". Text that is not valid UTF-8 is
// appended unchanged after "*.", so it matches by exact case only.
std::string extension_pattern(std::string_view extension) {
  std::string pattern = "*.";
  const char* end = extension.data() + extension.size();
  if (!g_utf8_validate(extension.data(), static_cast<gssize>(extension.size()), nullptr)) {
    pattern += extension;
    return pattern;
  }
  // g_utf8_next_char steps by the lead byte without checking, which is why it runs only after the
  // validation above.
  for (const char* at = extension.data(); at < end; at = g_utf8_next_char(at)) {
    gunichar c = g_utf8_get_char(at);
    gunichar lower = g_unichar_tolower(c);
    gunichar upper = g_unichar_toupper(c);
    if (lower == c && upper == c) {
      append_char(pattern, c);
      continue;
    }
    // Every case form in one bracket, each once.
    pattern += '[';
    append_char(pattern, lower);
    if (upper != lower) append_char(pattern, upper);
    // This catches a character that is neither its own lower nor its own upper form, such as
    // titlecase U+01C5. It adds that character as a third member so the original spelling still
    // matches.
    if (c != lower && c != upper) append_char(pattern, c);
    pattern += ']';
  }
  return pattern;
}

}  // namespace shell::dialog
