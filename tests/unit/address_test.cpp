// The one reader of the program's own addresses: the remote origin, the
// development address and the manual's page.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lib/address.hpp"

namespace {

TEST(Address, WritesTheFullFormOrSaysWhyNot) {
  struct Case {
    std::string text;
    std::optional<std::string> full;  // nothing: refused
  };
  // Parsed addresses come back in full form: an empty path becomes "/", while an explicit port,
  // the path and the query are kept as written. A non-numeric port, an unclosed bracket, a missing
  // scheme or empty text is refused with a non-empty reason.
  const Case cases[] = {
      {"https://dispatch.orvinet.example", "https://dispatch.orvinet.example/"},
      {"https://dispatch.orvinet.example/", "https://dispatch.orvinet.example/"},
      {"https://dispatch.orvinet.example:8443", "https://dispatch.orvinet.example:8443/"},
      {"https://dispatch.orvinet.example/index.php?p=handbuch",
       "https://dispatch.orvinet.example/index.php?p=handbuch"},
      {"https://dispatch.orvinet.example:http/", std::nullopt},
      {"https://[::1/", std::nullopt},
      {"dispatch.orvinet.example", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto full = vardello::parse_address(c.text);
    if (c.full) {
      EXPECT_EQ(full, *c.full) << c.text;
    } else {
      ASSERT_FALSE(full) << c.text;
      EXPECT_FALSE(full.error().empty()) << c.text;
    }
  }
}

TEST(Address, AnAddressWithoutHostIsRefused) {
  // A scheme that carries no host, with no authority at all or an empty one, gets this exact
  // message with the text quoted.
  for (const char* text : {"mailto:alarm@orvinet.example", "https:///index.php", "https:relative"})
    EXPECT_EQ(vardello::parse_address(text), std::unexpected(std::string("the address \"") + text + "\" has no host"));
}

}  // namespace
