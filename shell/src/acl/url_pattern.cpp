#include <algorithm>
#include <charconv>
#include <memory>

#include "address.hpp"

namespace shell::acl {
namespace {

using Error = std::unexpected<std::string>;

// The matcher knows the default ports of these protocols only.
std::optional<std::uint16_t> default_port(std::string_view protocol) {
  if (protocol == "http") return 80;
  if (protocol == "https") return 443;
  return std::nullopt;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

// Pattern syntax that the matcher does not implement, by the character that opens it.
std::optional<std::string_view> unsupported_syntax(char c) {
  switch (c) {
    case '*': return "a wildcard must be a whole component";
    case ':': return "named groups are not supported";
    case '(':
    case ')': return "regular expression groups are not supported";
    case '{':
    case '}': return "groups are not supported";
    case '?':
    case '+': return "modifiers are not supported";
    case '\\': return "escapes are not supported";
    default: return std::nullopt;
  }
}

std::string describe(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7f) return std::string("character '") + c + "'";
  constexpr char hex[] = "0123456789abcdef";
  return std::string("byte 0x") + hex[byte >> 4] + hex[byte & 0xf];
}

// Literal text only, with the punctuation a component may hold as it is.
std::expected<void, std::string> check_literal(std::string_view text, std::string_view component,
                                               std::string_view punctuation, bool non_ascii) {
  for (char c : text) {
    if (auto syntax = unsupported_syntax(c)) return Error(std::string(component) + ": " + std::string(*syntax));
    bool fine = g_ascii_isalnum(c) || punctuation.find(c) != std::string_view::npos ||
                (non_ascii && static_cast<unsigned char>(c) >= 0x80);
    if (!fine) return Error(std::string(component) + ": " + describe(c) + " is not allowed");
  }
  return {};
}

// Characters that stand for themselves in a path, query or fragment.
constexpr std::string_view literal_punctuation = "-._~!$&',;=/@%";

std::expected<std::string, std::string> canonical_hostname(std::string_view host) {
  if (host.empty()) return Error("hostname: empty");
  if (auto fine = check_literal(host, "hostname", "-._", true); !fine) return Error(fine.error());
  std::string text(host);
  if (std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    // The ASCII form is what the address parser gives for such a host too.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
      return Error("hostname: not UTF-8");
    CString ascii(g_hostname_to_ascii(text.c_str()));
    if (!ascii) return Error("hostname: not a valid international domain name");
    text = ascii.get();
    // Characters that the ASCII form drops (U+034F) could leave no host at all.
    if (text.empty()) return Error("hostname: empty");
  }
  return lower(text);
}

std::expected<std::optional<std::uint16_t>, std::string> parse_port(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint16_t port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc{} || end != text.data() + text.size())
    return Error("port: \"" + std::string(text) + "\" is not a port number");
  return port;
}

// An absent or empty component, or a lone "*", matches anything.
std::expected<std::optional<std::string>, std::string> literal_or_any(std::string_view text,
                                                                      std::string_view component) {
  if (text.empty() || text == "*") return std::nullopt;
  if (auto fine = check_literal(text, component, literal_punctuation, false); !fine) return Error(fine.error());
  return std::string(text);
}

bool empty(const char* text) { return !text || !*text; }

bool fits(const std::optional<std::string>& literal, const char* value) {
  return !literal || *literal == (value ? value : "");
}

}  // namespace

std::expected<UrlPattern, std::string> parse_url_pattern(std::string_view text) {
  auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return Error("expected a protocol followed by \"://\"");
  UrlPattern pattern;
  pattern.protocol = lower(text.substr(0, scheme_end));
  auto protocol_port = default_port(pattern.protocol);
  if (!protocol_port)
    return Error("protocol \"" + std::string(text.substr(0, scheme_end)) + "\" is not supported (http or https)");

  auto rest = text.substr(scheme_end + 3);
  auto authority = rest.substr(0, rest.find_first_of("/?#"));
  rest.remove_prefix(authority.size());
  if (authority.find('@') != std::string_view::npos) return Error("usernames and passwords are not supported");
  auto colon = authority.find(':');
  auto hostname = canonical_hostname(authority.substr(0, colon));
  if (!hostname) return Error(hostname.error());
  pattern.hostname = std::move(*hostname);
  if (colon != std::string_view::npos) {
    auto port = parse_port(authority.substr(colon + 1));
    if (!port) return Error(port.error());
    if (*port != protocol_port) pattern.port = *port;
  }

  auto path = rest.substr(0, rest.find_first_of("?#"));
  rest.remove_prefix(path.size());
  // Every http(s) path begins with "/", so "/" and "/*" stand for any path.
  if (path != "/" && path != "/*") {
    auto pathname = literal_or_any(path, "pathname");
    if (!pathname) return Error(pathname.error());
    pattern.pathname = std::move(*pathname);
  }
  if (rest.starts_with('?')) {
    auto search = literal_or_any(rest.substr(1, rest.find('#') - 1), "search");
    if (!search) return Error(search.error());
    pattern.search = std::move(*search);
    rest.remove_prefix(std::min(rest.find('#'), rest.size()));
  }
  if (rest.starts_with('#')) {
    auto hash = literal_or_any(rest.substr(1), "hash");
    if (!hash) return Error(hash.error());
    pattern.hash = std::move(*hash);
  }
  return pattern;
}

bool matches(const UrlPattern& pattern, std::string_view url) {
  return detail::matches(pattern, detail::parse_address(url).get());
}

namespace detail {

std::optional<std::string> whatwg_text(std::string_view url) {
  // GUri and the pattern read C strings: a NUL anywhere is refused, not trimmed.
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  auto c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!url.empty() && c0_or_space(url.front())) url.remove_prefix(1);
  while (!url.empty() && c0_or_space(url.back())) url.remove_suffix(1);
  std::string text;
  text.reserve(url.size());
  for (char c : url) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    // Any other control character is refused: the engine never reports one
    // raw, and GUri would read some of them differently.
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') return std::nullopt;
    text += c;
  }
  auto colon = text.find(':');
  if (colon == std::string::npos) return text;
  auto scheme = lower(std::string_view(text).substr(0, colon));
  constexpr std::string_view special[] = {"ftp", "file", "http", "https", "ws", "wss"};
  if (std::ranges::find(special, scheme) == std::end(special)) return text;
  // Before the query and the fragment a backslash is a slash.
  auto end = std::min(text.find_first_of("?#", colon), text.size());
  std::replace(text.begin() + static_cast<std::ptrdiff_t>(colon), text.begin() + static_cast<std::ptrdiff_t>(end),
               '\\', '/');
  return text;
}

Address parse_address(std::string_view url) {
  auto text = whatwg_text(url);
  if (!text) return nullptr;
  // Relaxed, GUri would end a host at ";", which the engine keeps in it; no
  // host of a pattern holds one, so such an address is refused whole.
  if (auto start = text->find("//"); start != std::string::npos && start == text->find(':') + 1) {
    auto authority = std::string_view(*text).substr(start + 2);
    if (authority.substr(0, authority.find_first_of("/?#")).find(';') != std::string_view::npos) return nullptr;
  }
  // Relaxed, a "%" that starts no escape stays as it is, as the engine keeps it.
  auto flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_PARSE_RELAXED);
  return Address(g_uri_parse(text->c_str(), flags, nullptr));
}

bool matches(const UrlPattern& pattern, GUri* address) {
  if (!address) return false;
  const char* host = g_uri_get_host(address);
  if (!host || g_ascii_strcasecmp(host, pattern.hostname.c_str()) != 0) return false;
  if (g_ascii_strcasecmp(g_uri_get_scheme(address), pattern.protocol.c_str()) != 0) return false;
  // "@" and ":@" carry no userinfo once an address is normalised.
  if (!empty(g_uri_get_user(address)) || !empty(g_uri_get_password(address))) return false;
  int port = g_uri_get_port(address);
  bool port_fits = pattern.port ? port == *pattern.port
                                : port == -1 || port == default_port(pattern.protocol).value_or(0);
  return port_fits && fits(pattern.pathname, g_uri_get_path(address)) &&
         fits(pattern.search, g_uri_get_query(address)) && fits(pattern.hash, g_uri_get_fragment(address));
}

}  // namespace detail
}  // namespace shell::acl
