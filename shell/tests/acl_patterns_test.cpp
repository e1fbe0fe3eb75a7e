/*
 * Tests of the access-control patterns: window-label globs, URL patterns parsed into components,
 * URL syntax refused with a message that names the reason, and matching against addresses written
 * in the many forms the web engine's URL rules accept. Each table row must parse, is then matched,
 * and prints pattern and input when it fails.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "shell/acl.hpp"

namespace {

using namespace std::string_literals;

// A glob must cover the whole label, with case counting: no prefix or suffix matches. "*" crosses
// "/", matches the empty label, a leading dot and bytes that are not UTF-8. "?" and a bracket
// class each take one character, "!" negates a class, and a backslash escapes the next character,
// so "ma\in" means "main". The 300-character labels show no length limit either way.
TEST(AclPatterns, GlobMatchesWholeLabelCaseSensitively) {
  struct Row {
    const char* pattern;
    std::string label;
    bool match;
  };
  const Row rows[] = {
      {"main", "main", true},         {"main", "Main", false},      {"main", "main2", false},
      {"main", "xmain", false},       {"main", "", false},          {"main", "main\0x"s, false},
      {"m*", "manual", true},         {"ma?n", "main", true},       {"[mn]ain", "nain", true},
      {"[!m]ain", "main", false},     {"*", "a/b", true},           {"main*", std::string(300, 'm'), false},
      {"m*", "m" + std::string(300, 'x'), true},
      {"*", "", true},                {"*", "\xff\xfe", true},      {"ma\\in", "main", true},
      {"ma\\in", "ma\\in", false},   {"ma\xc3\xa9", "ma\xc3\xa9", true}, {".*", ".hidden", true},
  };
  for (const auto& row : rows) {
    auto pattern = shell::acl::parse_glob(row.pattern);
    ASSERT_TRUE(pattern) << row.pattern;
    EXPECT_EQ(shell::acl::matches(*pattern, row.label), row.match) << row.pattern << " ~ " << row.label;
  }
  // A NUL in the pattern is refused when parsing, while a NUL in a label only makes it fail to
  // match.
  EXPECT_FALSE(shell::acl::parse_glob("ma\0in"s));
}

TEST(AclPatterns, ParsedComponents) {
  auto any = shell::acl::parse_url_pattern("https://dispatch.orvinet.example/*");
  ASSERT_TRUE(any) << any.error();
  EXPECT_EQ(any->protocol, "https");
  EXPECT_EQ(any->hostname, "dispatch.orvinet.example");
  EXPECT_FALSE(any->port || any->pathname || any->search || any->hash);

  // Protocol and host are canonical; the default port is no port; "/" and empty parts are any.
  auto canonical = shell::acl::parse_url_pattern("HTTPS://Bücher.Example:443/?#");
  ASSERT_TRUE(canonical) << canonical.error();
  EXPECT_EQ(canonical->protocol, "https");
  EXPECT_EQ(canonical->hostname, "xn--bcher-kva.example");
  EXPECT_FALSE(canonical->port || canonical->pathname || canonical->search || canonical->hash);

  // A literal pattern keeps each part, with search and hash stored without their "?" and "#".
  auto literal = shell::acl::parse_url_pattern("http://h.example:8080/app/x?y=1#top");
  ASSERT_TRUE(literal) << literal.error();
  EXPECT_EQ(literal->port, 8080);
  EXPECT_EQ(literal->pathname, "/app/x");
  EXPECT_EQ(literal->search, "y=1");
  EXPECT_EQ(literal->hash, "top");
}

TEST(AclPatterns, SyntaxTheMatcherDoesNotImplementIsRefused) {
  // Each row pairs a pattern with a fragment its error must contain, so the message names the
  // broken rule. The rows cover groups, wildcards that are not a whole component, modifiers and
  // escapes, wildcard and bracketed hosts, percent escapes in the host, ports outside 0 to 65535,
  // userinfo, unsupported protocols, a missing "//" and an empty host.
  const std::pair<const char*, const char*> rows[] = {
      {"https://h.example/:id", "named groups"},
      {"https://h.example/(a|b)", "regular expression groups"},
      {"https://h.example/{a}", "groups are not supported"},
      {"https://h.example/a*", "whole component"},
      {"https://h.example/*/x", "whole component"},
      {"https://h.example/a+", "modifiers"},
      {"https://h.example/x?a*", "search: a wildcard"},
      {"https://h.example/#a?", "hash: modifiers"},
      {"https://h.example/a\\b", "escapes"},
      {"https://h.example/a b", "' ' is not allowed"},
      {"https://*.example/*", "hostname: a wildcard"},
      {"https://h.exa mple/*", "hostname: character ' '"},
      {"https://[::1]/*", "hostname: character '['"},
      {"https://h%2Eexample/*", "hostname: character '%'"},
      {"https://h.example:ab/*", "port: \"ab\""},
      {"https://h.example:-1/*", "port:"},
      {"https://h.example:65536/*", "port:"},
      {"https://u:p@h.example/*", "usernames and passwords"},
      {"*://h.example/*", "protocol \"*\""},
      {"wss://h.example/*", "protocol \"wss\""},
      {"https:/h.example/*", "://"},
      {"https:///*", "hostname: empty"},
  };
  for (const auto& [text, reason] : rows) {
    auto got = shell::acl::parse_url_pattern(text);
    ASSERT_FALSE(got) << text;
    EXPECT_NE(got.error().find(reason), std::string::npos) << text << ": " << got.error();
  }
}

// pattern is a reference, so each test declares the pattern strings before the table that points
// at them.
struct UrlRow {
  const std::string& pattern;
  std::string url;
  bool match;
};

void expect_matches(std::span<const UrlRow> rows) {
  for (const auto& row : rows) {
    auto pattern = shell::acl::parse_url_pattern(row.pattern);
    // An ASSERT in a void helper returns only from the helper: a bad pattern skips the remaining
    // rows, but the calling test goes on.
    ASSERT_TRUE(pattern) << row.pattern;
    EXPECT_EQ(shell::acl::matches(*pattern, row.url), row.match) << row.pattern << " ~ " << row.url;
  }
}

TEST(AclPatterns, UrlMatching) {
  const std::string origin = "https://dispatch.orvinet.example/*";
  // The literal pattern has no hash, so any fragment matches. The port, the path (where "/app/" is
  // not "/app") and the query must be exact, and a missing port is the default rather than 8443.
  const std::string literal = "https://h.example:8443/app?x=1";
  const UrlRow rows[] = {
      {origin, "https://dispatch.orvinet.example/", true},
      {origin, "https://dispatch.orvinet.example", true},
      {origin, "https://dispatch.orvinet.example/index.php?p=handbuch", true},
      {origin, "https://dispatch.orvinet.example/a/b?q#frag", true},
      {origin, "https://dispatch.orvinet.example:443/", true},
      {origin, "https://dispatch.orvinet.example:/", true},
      {origin, "HTTPS://DISPATCH.Orvinet.EXAMPLE/", true},  // one origin, however spelt
      {origin, "https://:@dispatch.orvinet.example/", true},  // empty userinfo is none
      {origin, "https://dispatch%2Eorvinet.example/", true},  // the host once decoded
      {origin, "http://dispatch.orvinet.example/", false},
      {origin, "wss://dispatch.orvinet.example/", false},
      {origin, "https://dispatch.orvinet.example:8443/", false},
      {origin, "https://dispatch.orvinet.example:80/", false},
      {origin, "https://dispatch.orvinet.example.evil.test/", false},
      {origin, "https://sub.dispatch.orvinet.example/", false},
      {origin, "https://xdispatch.orvinet.example/", false},
      {origin, "https://dispatch.orvinet.exampl/", false},
      {origin, "https://dispatch.orvinet.example./", false},  // a trailing dot is another host text
      {origin, "https://dispatch.orvinet.example@evil.test/", false},
      {origin, "https://user@dispatch.orvinet.example/", false},
      {origin, "https://user:pw@dispatch.orvinet.example/", false},
      {origin, "https://:pw@dispatch.orvinet.example/", false},
      {origin, "https://evil.test\\@dispatch.orvinet.example/", false},
      {origin, "https://dispatch.orvinet.example\\@evil.test/", true},  // the backslash ends the host
      {origin, "https://dispatch.orvinet.example\0.evil.test/"s, false},
      {origin, "https://dispatch.orvinet.example%2Eevil.test/", false},
      {origin, "//dispatch.orvinet.example/", false},
      {origin, "/index.html", false},
      {origin, "", false},
      {literal, "https://h.example:8443/app?x=1", true},
      {literal, "https://h.example:8443/app?x=1#any", true},
      {literal, "https://h.example:8443/app?x=2", false},
      {literal, "https://h.example:8443/app", false},
      {literal, "https://h.example:8443/app/?x=1", false},
      {literal, "https://h.example/app?x=1", false},
  };
  expect_matches(rows);
}

// Addresses as the web engine's URL rules read them: the engine reports its
// documents' addresses so, and the check must see the same host and port.
TEST(AclPatterns, AddressesReadByTheEnginesRules) {
  const std::string origin = "https://dispatch.orvinet.example/*";
  // A pattern written with a non-ASCII host matches the ASCII form the engine reports, and the
  // Unicode spelling in either case.
  const std::string idn = "https://b\u00fccher.example/*";
  // The bare "%" signs in this pattern are literal text. An address with "%25" in their place does
  // not match, because escapes outside the host are compared undecoded.
  const std::string literal = "https://h.example/a%/b?q=100%#50%";
  // Rows marked false that a lenient reader might accept are the ones that guard the check: a
  // backslash or tab before "@" still leaves the wrong host, and raw controls, ";" in the host and
  // a malformed "//" are refused outright.
  const UrlRow rows[] = {
      // A "%" that starts no escape stays as it is.
      {origin, "https://dispatch.orvinet.example/?q=100%", true},
      {origin, "https://dispatch.orvinet.example/#50%", true},
      {origin, "https://dispatch.orvinet.example/100%/a%zz?%%41#%", true},
      {origin, "https://dispatch.orvinet.example/a%2", true},
      {literal, "https://h.example/a%/b?q=100%#50%", true},
      {literal, "https://h.example/a%25/b?q=100%#50%", false},
      {origin, "https://dispatch%zz.orvinet.example/", false},
      // Host names in any case; the scheme too.
      {origin, "https://DISPATCH.ORVINET.EXAMPLE/", true},
      {origin, "hTTpS://Dispatch.Orvinet.Example/a", true},
      // The default port, however written, is no port.
      {origin, "https://dispatch.orvinet.example:443/", true},
      {origin, "https://dispatch.orvinet.example:0443/", true},
      {origin, "https://dispatch.orvinet.example:/", true},
      {origin, "https://dispatch.orvinet.example:444/", false},
      {origin, "https://dispatch.orvinet.example:65979/", false},  // 443 + 65536
      // International host names in their ASCII form, which the engine reports.
      {idn, "https://xn--bcher-kva.example/", true},
      {idn, "https://b\u00fccher.example/", true},
      {idn, "https://B\u00dcCHER.example/", true},
      {idn, "https://bucher.example/", false},
      {origin, "https://\uff44ispatch.orvinet.example/", true},  // a full-width "d" maps to "d"
      // In the address before the query a backslash is a slash.
      {origin, "https://dispatch.orvinet.example\\index.php", true},
      {origin, "https:\\\\dispatch.orvinet.example\\", true},
      {origin, "https://dispatch.orvinet.example/?a\\b", true},
      {origin, "https://evil.test\\dispatch.orvinet.example/", false},
      {origin, "https://evil.test\\@dispatch.orvinet.example/", false},
      {origin, "https://dispatch.orvinet.example.evil.test\\", false},
      // Tabs and line breaks are dropped anywhere, spaces and controls at the ends.
      {origin, "https://dispatch.orvinet\t.example/", true},
      {origin, "https://dispatch.orvinet.exa\r\nmple/", true},
      {origin, "ht\ntps://dispatch.orvinet.example/", true},
      {origin, " \t\x01https://dispatch.orvinet.example/\n \x1f", true},
      {origin, "https://evil.test\t@dispatch.orvinet.example/", false},
      {origin, "https://dispatch.orvinet.example\n.evil.test/", false},
      // The engine never reports these raw: refused.
      {origin, "https://dispatch.orvinet.example\f/", false},
      {origin, "https://dispatch.orvinet.example/\0"s, false},
      {origin, "https://dispatch.orvinet.example/\x7f", false},
      {origin, "https://dispatch.orvinet.example;.evil.test/", false},
      {origin, "https://dispatch.orvinet.example;x/", false},
      {origin, "https:dispatch.orvinet.example/", false},
      {origin, "https:///dispatch.orvinet.example/", false},
  };
  expect_matches(rows);
}

}  // namespace
