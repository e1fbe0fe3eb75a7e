// The URL-pattern parser on arbitrary text, and what a parsed pattern matches.
// Input: the pattern, a line feed, the address. A match must mean that the
// address, read by GUri on its own, has the pattern's scheme and host and no
// user information.

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shell/acl.hpp"
#include "support.hpp"
#include "uri_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto cut = input.find('\n');
  auto text = input.substr(0, cut);
  auto address = cut == std::string_view::npos ? std::string_view{} : input.substr(cut + 1);

  auto pattern = shell::acl::parse_url_pattern(text);
  if (!pattern) {
    fuzz::require(!pattern.error().empty(), "a refused pattern without a reason", text);
    return 0;
  }
  fuzz::require(pattern->protocol == "http" || pattern->protocol == "https", "a pattern with another protocol", text);
  fuzz::require(!pattern->hostname.empty(), "a pattern without a host", text);
  for (char c : pattern->hostname)
    fuzz::require(!g_ascii_isupper(c) && static_cast<unsigned char>(c) < 0x80, "a host that is not lower-case ASCII",
                  pattern->hostname);

  if (shell::acl::matches(*pattern, address))
    fuzz::check_match(address, pattern->protocol, pattern->hostname, pattern->port);
  return 0;
}
