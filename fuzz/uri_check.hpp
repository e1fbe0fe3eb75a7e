#pragma once

// The oracle for a URL-pattern match, read by hand independently of the
// matcher, as the web engine's URL rules read an address: scheme and host as
// the pattern names them, the pattern's port (or the scheme's default), and
// no user information.

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support.hpp"
#include "shell/owned.hpp"

namespace fuzz {

using Uri = shell::Owned<GUri, g_uri_unref>;

using Text = shell::CString;

inline Uri parse_uri(const std::string& text, GUriFlags flags) { return Uri(g_uri_parse(text.c_str(), flags, nullptr)); }

inline std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

// What the engine drops before it reads an address: tabs and line breaks
// anywhere, controls and spaces at both ends; and in an http(s) address a
// backslash before the query is a slash.
inline std::string engine_text(std::string_view address) {
  std::string text;
  for (char c : address)
    if (c != '\t' && c != '\n' && c != '\r') text += c;
  auto edge = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && edge(text.back())) text.pop_back();
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), edge));
  auto end = std::min(text.find_first_of("?#"), text.size());
  std::replace(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\\', '/');
  return text;
}

inline void check_match(std::string_view address, std::string_view scheme, std::string_view host,
                        std::optional<std::uint16_t> port) {
  std::string text(address);
  require(text.find('\0') == std::string::npos, "an address with a NUL byte matched", text);
  auto clean = engine_text(text);
  auto sep = clean.find("://");
  require(sep != std::string::npos, "a matched address without \"://\"", text);
  require(lower(clean.substr(0, sep)) == scheme, "a matched address with another scheme", text);
  auto rest = std::string_view(clean).substr(sep + 3);
  auto authority = rest.substr(0, rest.find_first_of("/?#"));
  // User information reaches up to the authority's last "@". An empty user
  // and password ("@", ":@") are none: URL normalisation drops them.
  auto at = authority.rfind('@');
  auto userinfo = at == std::string_view::npos ? std::string_view{} : authority.substr(0, at);
  require(userinfo.empty() || userinfo == ":", "a matched address with user information", text);
  auto host_port = at == std::string_view::npos ? authority : authority.substr(at + 1);
  auto colon = host_port.rfind(':');
  // The host with its escapes decoded, an international name in its ASCII
  // form, in any case, as the engine lowers it.
  std::string host_text(host_port.substr(0, colon));
  Text decoded(g_uri_unescape_string(host_text.c_str(), nullptr));
  require(decoded != nullptr, "a matched address whose host does not decode", text);
  Text ascii(g_hostname_to_ascii(decoded.get()));
  require(ascii && g_ascii_strcasecmp(ascii.get(), std::string(host).c_str()) == 0,
          "a matched address with another host", text);
  auto port_text = colon == std::string_view::npos ? std::string_view{} : host_port.substr(colon + 1);
  require(std::all_of(port_text.begin(), port_text.end(), [](char c) { return g_ascii_isdigit(c); }),
          "a matched address with a bad port", text);
  // Leading zeros count for nothing ("0443" is 443, "00" is 0).
  auto digits = port_text.substr(std::min(port_text.find_first_not_of('0'), port_text.size()));
  int wanted = port ? *port : (scheme == "https" ? 443 : 80);
  bool default_port = !port && port_text.empty();
  bool same_port = !port_text.empty() && digits == (wanted == 0 ? "" : std::to_string(wanted));
  require(default_port || same_port, "a matched address with another port", text);
  // Decoded by GUri too, where it accepts the address so: still the same host.
  if (auto parsed = parse_uri(clean, G_URI_FLAGS_NONE)) {
    const char* parsed_host = g_uri_get_host(parsed.get());
    require(parsed_host && g_ascii_strcasecmp(parsed_host, std::string(host).c_str()) == 0,
            "a matched address whose decoded host is another", text);
  }
}

}  // namespace fuzz
