#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vardello {

// Parses an absolute address with a host and writes it back in full form: an
// origin gains its root path ("https://host" gives "https://host/"). Fails with
// the parser's reason, or when the address has no host.
std::expected<std::string, std::string> parse_address(std::string_view text);

}  // namespace vardello
