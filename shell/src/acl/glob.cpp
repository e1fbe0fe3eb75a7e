#include <fnmatch.h>

#include <cstring>

#include "shell/acl.hpp"

namespace shell::acl {

std::expected<GlobPattern, std::string> parse_glob(std::string_view text) {
  // fnmatch reads C strings: a NUL would silently cut the pattern short.
  if (text.find('\0') != std::string_view::npos)
    return std::unexpected("a glob pattern cannot contain a NUL character");
  return GlobPattern{std::string(text)};
}

bool matches(const GlobPattern& pattern, std::string_view label) {
  if (label.find('\0') != std::string_view::npos) return false;
  // The patterns of grants are mostly "*" or a plain label: fnmatch reads
  // those alike, but first turns both texts into wide characters where the
  // locale is UTF-8, at a cost many times that of the comparison.
  if (pattern.text == "*") return true;
  if (pattern.text.find_first_of("*?[\\") == std::string::npos) return pattern.text == label;
  // Labels are short: terminate them on the stack rather than allocate per match.
  char small[128];
  if (label.size() < sizeof small) {
    std::memcpy(small, label.data(), label.size());
    small[label.size()] = '\0';
    return fnmatch(pattern.text.c_str(), small, 0) == 0;
  }
  return fnmatch(pattern.text.c_str(), std::string(label).c_str(), 0) == 0;
}

}  // namespace shell::acl
