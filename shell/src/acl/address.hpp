#pragma once

// A page address parsed once per check and matched against several URL patterns.

#include <glib.h>

#include <memory>
#include <string>

#include "shell/acl.hpp"

namespace shell::acl::detail {

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using Address = std::unique_ptr<GUri, UriUnref>;

// Null when the text is no absolute address.
Address parse_address(const std::string& url);

bool matches(const UrlPattern& pattern, GUri* address);

}  // namespace shell::acl::detail
