#pragma once

// Path text for pages, POSIX style. Nothing here touches the file system.
//
//   normalize("/a//b/./c/../d/") == "/a/b/d/"   ("" gives ".", a trailing slash stays)
//   join({"a", "", "../b"})      == "b"         (none or only empty parts give ".")
//   resolve({"a", "/b", "c"})    == "/b/c"      (relative to the working folder; no trailing slash)
//   dirname("/a/b/") == "/a", dirname("a") == ".", dirname("/") == "/"
//   basename("/a/b.txt", ".txt") == "b"          (the suffix goes only if something is left)
//   extname("a.tar.gz") == ".gz", extname(".profile") == "", extname("a.") == "."

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace shell {
class AppHandle;
}

namespace shell::paths {

std::string normalize(std::string_view path);
std::string join(const std::vector<std::string>& parts);
std::string resolve(const std::vector<std::string>& parts, std::string_view working_dir);
std::string dirname(std::string_view path);
std::string basename(std::string_view path, std::string_view suffix = {});
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);

// A base folder by name: "config", "data", "cache" (the user's), "home",
// "temp", and the application's own "appConfig", "appData", "appCache" and
// "appLog", named by the identifier.
std::expected<std::string, std::string> base_directory(const AppHandle& app, std::string_view name);

}  // namespace shell::paths
