#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace shell {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // pre-release part, empty when absent
  std::string build;  // build metadata, empty when absent
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" (no leading zeros, no blanks).
std::expected<SemVer, std::string> parse_semver(std::string_view text);

}  // namespace shell
