/*
 * Parses semantic version strings. Build metadata is split off at the first '+', then the
 * pre-release at the first '-' of what remains. The rest must be three dot-separated decimal
 * numbers without leading zeros. Every error quotes the whole input.
 */
#include "shell/semver.hpp"

#include <charconv>

namespace shell {

namespace {

bool is_identifier_list(std::string_view s) {
  if (s.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    auto dot = s.find('.', start);
    auto part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Empty identifiers, as in "rc..1" or a trailing dot, are rejected.
    if (part.empty()) return false;
    for (char c : part)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::expected<std::uint64_t, std::string> number(std::string_view part, std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // "0" passes, "01" fails, and values past uint64 fail as out of range.
  if (part.empty() || ec != std::errc() || end != part.data() + part.size() || (part.size() > 1 && part[0] == '0'))
    return std::unexpected("invalid version \"" + std::string(text) + "\"");
  return value;
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  SemVer v;
  auto core = text;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!is_identifier_list(v.build)) return std::unexpected("invalid build metadata in \"" + std::string(text) + "\"");
    core = core.substr(0, plus);
  }
  // For "1.0.0-rc.1+b-5", the build is "b-5" (taken first, so its dash is not a pre-release), the
  // pre-release is "rc.1", and the core is "1.0.0".
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    if (!is_identifier_list(v.pre)) return std::unexpected("invalid pre-release in \"" + std::string(text) + "\"");
    core = core.substr(0, dash);
  }
  auto d1 = core.find('.');
  auto d2 = d1 == std::string_view::npos ? d1 : core.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::unexpected("invalid version \"" + std::string(text) + "\"");
  auto major = number(core.substr(0, d1), text);
  auto minor = number(core.substr(d1 + 1, d2 - d1 - 1), text);
  auto patch = number(core.substr(d2 + 1), text);
  if (!major) return std::unexpected(major.error());
  if (!minor) return std::unexpected(minor.error());
  if (!patch) return std::unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace shell
