#include "address.hpp"

#include <glib.h>

namespace vardello {

std::expected<std::string, std::string> parse_address(std::string_view text) {
  std::string input(text);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(input.c_str(), G_URI_FLAGS_NONE, &error);
  if (!uri) {
    std::string message = error->message;
    g_error_free(error);
    return std::unexpected(message);
  }
  std::string result;
  if (!g_uri_get_host(uri) || !*g_uri_get_host(uri)) {
    result = "";
  } else {
    GUri* full = *g_uri_get_path(uri)
                     ? g_uri_ref(uri)
                     : g_uri_build(g_uri_get_flags(uri), g_uri_get_scheme(uri), g_uri_get_userinfo(uri),
                                   g_uri_get_host(uri), g_uri_get_port(uri), "/", g_uri_get_query(uri),
                                   g_uri_get_fragment(uri));
    char* written = g_uri_to_string(full);
    result = written;
    g_free(written);
    g_uri_unref(full);
  }
  g_uri_unref(uri);
  if (result.empty()) return std::unexpected("the address \"" + input + "\" has no host");
  return result;
}

}  // namespace vardello
