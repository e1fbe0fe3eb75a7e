#pragma once

#include <string_view>

namespace vardello {

// The HTTPS origin of the remote application, compiled in (no trailing slash).
std::string_view remote_origin();

}  // namespace vardello
