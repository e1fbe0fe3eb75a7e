#pragma once

// A page address parsed once per check and matched against several URL patterns.

#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/acl.hpp"
#include "shell/owned.hpp"

namespace shell::acl::detail {

using Address = Owned<GUri, g_uri_unref>;

// The text of an address as the web engine's URL rules read it, where GUri
// would read it otherwise: leading and trailing controls and spaces dropped,
// tabs and line breaks dropped anywhere, and for the special schemes (http,
// https, ...) a backslash before the query read as a slash. Nothing when the
// text holds a NUL or, inside, another control character.
std::optional<std::string> whatwg_text(std::string_view url);

// Null when the text is no absolute address. A "%" that starts no escape is
// kept as it is, as the engine keeps it.
Address parse_address(std::string_view url);

bool matches(const UrlPattern& pattern, GUri* address);

}  // namespace shell::acl::detail
