/*
 * Normalises an address through GLib's URI parser: it parses with no flags, rejects an address
 * without a host, and adds a "/" path where there is none.
 */
#include "lib/address.hpp"

#include <glib.h>
#include "shell/owned.hpp"

namespace vardello {

std::expected<std::string, std::string> parse_address(std::string_view text) {
  // Copied into a std::string because g_uri_parse needs a NUL-terminated string, which a
  // string_view need not be.
  std::string input(text);
  shell::Error error;
  shell::Owned<GUri, g_uri_unref> uri(g_uri_parse(input.c_str(), G_URI_FLAGS_NONE, error.out()));
  if (!uri) return std::unexpected(std::string(error.message()));
  const char* host = g_uri_get_host(uri.get());
  if (!host || !*host) return std::unexpected("the address \"" + input + "\" has no host");
  // The rebuild keeps every other part and flag; only the empty path becomes "/".
  if (!*g_uri_get_path(uri.get()))
    uri.reset(g_uri_build(g_uri_get_flags(uri.get()), g_uri_get_scheme(uri.get()), g_uri_get_userinfo(uri.get()), host,
                          g_uri_get_port(uri.get()), "/", g_uri_get_query(uri.get()), g_uri_get_fragment(uri.get())));
  return std::string(shell::CString(g_uri_to_string(uri.get())).get());
}

}  // namespace vardello
