#pragma once

// The oracle for a URL-pattern match, read by GUri independently of the
// matcher: scheme and host as the pattern names them, the pattern's port (or
// the scheme's default), and no user information.

#include <glib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support.hpp"
#include "shell/owned.hpp"

namespace fuzz {

using Uri = shell::Owned<GUri, g_uri_unref>;

inline Uri parse_uri(const std::string& text, GUriFlags flags) { return Uri(g_uri_parse(text.c_str(), flags, nullptr)); }

inline void check_match(std::string_view address, std::string_view scheme, std::string_view host,
                        std::optional<std::uint16_t> port) {
  std::string text(address);
  require(text.find('\0') == std::string::npos, "an address with a NUL byte matched", text);
  // Raw, without decoding: a host spelled with escapes is not the host.
  auto raw = parse_uri(text, G_URI_FLAGS_ENCODED);
  require(raw != nullptr, "a matched address that GUri does not parse", text);
  require(g_uri_get_scheme(raw.get()) == scheme, "a matched address with another scheme", text);
  const char* raw_host = g_uri_get_host(raw.get());
  // Host names compare without regard to ASCII case, as the web engine lowers them.
  require(raw_host && g_ascii_strcasecmp(raw_host, std::string(host).c_str()) == 0,
          "a matched address with another host", text);
  // An empty user and password ("@", ":@") are no user information: URL
  // normalisation drops them.
  std::string_view userinfo = g_uri_get_userinfo(raw.get()) ? g_uri_get_userinfo(raw.get()) : "";
  require(userinfo.empty() || userinfo == ":", "a matched address with user information", text);
  int actual = g_uri_get_port(raw.get());
  int wanted = port ? *port : (scheme == "https" ? 443 : 80);
  require(actual == wanted || (!port && actual == -1), "a matched address with another port", text);
  // Decoded, where GUri accepts the address so: still the same host.
  if (auto decoded = parse_uri(text, G_URI_FLAGS_NONE)) {
    const char* decoded_host = g_uri_get_host(decoded.get());
    require(decoded_host && g_ascii_strcasecmp(decoded_host, std::string(host).c_str()) == 0,
            "a matched address whose decoded host is another", text);
  }
}

}  // namespace fuzz
