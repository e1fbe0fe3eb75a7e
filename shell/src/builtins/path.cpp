/*
 * Implements POSIX-style path operations on text alone, plus the lookup of named base folders.
 * segments splits a path on "/" and normalize rebuilds it from the pieces; join and resolve both
 * pass their result through normalize, while dirname, basename and extname work on the raw text.
 * base_directory is the only function that asks the application and GLib for real folders.
 */
#include "path.hpp"

#include <glib.h>

#include <filesystem>
#include <optional>

#include "core.hpp"

namespace shell::paths {

namespace {

// Splits on "/" and drops empty pieces, so "/a//b/" gives {"a", "b"}; whether the path was
// absolute or ended in a slash has to be read from the text itself.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The final name, without trailing slashes; empty for the root.
std::string_view last_name(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Turns a folder into its text and passes an error through unchanged.
std::expected<std::string, std::string> text(std::expected<std::filesystem::path, std::string> dir) {
  if (!dir) return std::unexpected(dir.error());
  return dir->string();
}

}  // namespace

std::string normalize(std::string_view path) {
  // Empty input stands for the current folder.
  if (path.empty()) return ".";
  bool absolute = path.front() == '/';
  bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  for (auto part : segments(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." cancels the previous kept name, but never a ".." that was itself kept. At the root
      // of an absolute path it is dropped, so "/../a" gives "/a", while "../../a" stays as it is.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);  // above the start of a relative path
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string body;
  for (auto part : kept) {
    if (!body.empty()) body += '/';
    body += part;
  }
  // When everything cancels, "a/.." gives "." and "/a/.." gives "/"; the trailing slash is added
  // only to a non-empty body, so the root never becomes "//".
  if (body.empty() && !absolute) body = ".";
  if (!body.empty() && trailing) body += '/';
  return absolute ? "/" + body : body;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  // Empty parts are skipped so they add no double slash; with no non-empty part, joined stays
  // empty and normalize turns it into ".".
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view working_dir) {
  std::string path;
  // Parts are taken right to left and prepended until the path is absolute, so everything left of
  // the last absolute part is ignored: {"a", "/b", "c"} builds "c", then "/b/c", and stops.
  for (auto it = parts.rbegin(); it != parts.rend() && !is_absolute(path); ++it) {
    if (it->empty()) continue;
    path = path.empty() ? *it : *it + "/" + path;
  }
  // A path that is still relative goes under working_dir; with no non-empty parts at all, the
  // result is working_dir itself, normalized.
  if (!is_absolute(path)) path = std::string(working_dir) + (path.empty() ? "" : "/" + path);
  auto out = normalize(path);
  // normalize keeps a trailing slash, which resolve drops unless the whole result is "/".
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  auto end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  auto slash = path.rfind('/', end - 1);
  if (slash == std::string_view::npos) return ".";
  while (slash > 0 && path[slash - 1] == '/') --slash;
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string basename(std::string_view path, std::string_view suffix) {
  auto name = last_name(path);
  // The suffix is stripped only if the name is strictly longer than it, so basename("b.txt",
  // "b.txt") keeps "b.txt".
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) name.remove_suffix(suffix.size());
  return std::string(name);
}

std::string extname(std::string_view path) {
  auto name = last_name(path);
  // Leading dots belong to the name: ".profile" and ".." have no extension.
  auto start = name.find_first_not_of('.');
  // An empty name, or one made only of dots, has no extension.
  if (start == std::string_view::npos) return "";
  auto dot = name.rfind('.');
  // A last dot inside the leading dots does not count: "..a" has no extension, and "a.b.c" gives
  // ".c".
  if (dot == std::string_view::npos || dot < start) return "";
  return std::string(name.substr(dot));
}

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::expected<std::string, std::string> base_directory(const AppHandle& app, std::string_view name) {
  using Dir = AppHandle::UserDir;
  // config, data and cache come from the handle's user_dir, home and temp come straight from GLib,
  // and the app names go through text, which passes on the handle's error.
  if (name == "config") return app.user_dir(Dir::config).string();
  if (name == "data") return app.user_dir(Dir::data).string();
  if (name == "cache") return app.user_dir(Dir::cache).string();
  if (name == "home") return std::string(g_get_home_dir());
  if (name == "temp") return std::string(g_get_tmp_dir());
  if (name == "appConfig") return text(app.app_config_dir());
  if (name == "appData") return text(app.app_data_dir());
  if (name == "appCache") return text(app.app_cache_dir());
  // Logs are state in the XDG sense.
  if (name == "appLog")
    return (std::filesystem::path(g_get_user_state_dir()) / app.context().config.identifier / "logs").string();
  // Names are matched exactly and case-sensitively; any other name gives an error that quotes it.
  return std::unexpected("unknown base directory `" + std::string(name) + "`");
}

}  // namespace shell::paths
