#pragma once

// Permissions: the manifests that name what each command group may be granted,
// the resolved permission set, and the check every command call passes.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/json.hpp"
#include "shell/page.hpp"

namespace shell::acl {

// ---- manifests ----

struct Permission {
  std::string identifier;
  std::optional<std::uint64_t> version;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<Json>> allowed_scopes;
  std::optional<std::vector<Json>> denied_scopes;
  std::optional<std::vector<std::string>> platforms;  // absent: every platform
};

struct PermissionBundle {
  std::string identifier;
  std::string description;
  // A plain identifier names a permission or bundle of the same manifest,
  // "key:identifier" one of another manifest.
  std::vector<std::string> members;
};

struct Manifest {
  std::optional<PermissionBundle> default_bundle;  // named "default"
  std::map<std::string, Permission, std::less<>> permissions;
  std::map<std::string, PermissionBundle, std::less<>> bundles;  // without the default bundle
  std::optional<Json> global_scope_schema;
};

// Keyed by manifest key: "core:<group>" for a built-in command group, the
// plug-in's name for a plug-in. std::less orders by the keys' bytes.
using Manifests = std::map<std::string, Manifest, std::less<>>;

// A permission reached by resolving a name, with the key of its manifest.
struct PermissionRef {
  std::string_view manifest;
  const Permission* permission;
};

// The permissions that "key:identifier" stands for, a bundle's members taken
// in member order and nested bundles expanded where they stand. The identifier
// is what follows the last colon.
std::expected<std::vector<PermissionRef>, std::string> resolve(const Manifests& manifests,
                                                                std::string_view name);

// The key a page invokes a manifest's command by: "plugin:app|version" for the
// command `version` of "core:app", "plugin:store|get" for `get` of "store".
std::string command_key(std::string_view manifest_key, std::string_view command);

// ---- patterns ----

// A shell-style glob over window or web view labels, matched against the
// whole label, case-sensitively (fnmatch without flags).
struct GlobPattern {
  std::string text;
};

std::expected<GlobPattern, std::string> parse_glob(std::string_view text);
bool matches(const GlobPattern& pattern, std::string_view label);

// The subset of URL patterns this shell implements: protocol (http or https),
// hostname and port are literal; pathname, search and hash are literal or the
// whole-component wildcard. Userinfo is never part of a pattern, so only
// addresses without one match.
struct UrlPattern {
  std::string protocol;                  // lower case
  std::string hostname;                  // lower case, IDN in its ASCII form
  std::optional<std::uint16_t> port;     // absent: the protocol's default port
  std::optional<std::string> pathname;   // absent: any
  std::optional<std::string> search;     // absent: any
  std::optional<std::string> hash;       // absent: any
};

// Refuses every syntax the matcher does not implement (groups, named groups,
// modifiers, partial wildcards, escapes), so nothing is matched differently
// from how it reads.
std::expected<UrlPattern, std::string> parse_url_pattern(std::string_view text);
bool matches(const UrlPattern& pattern, std::string_view url);

// ---- permission set ----

struct LocalContext {};
struct RemoteContext {
  UrlPattern url;
};
// Which pages a grant is for: those the shell serves itself, or remote pages
// whose address the pattern matches.
using ExecutionContext = std::variant<LocalContext, RemoteContext>;

struct ResolvedGrant {
  ExecutionContext context;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<std::uint64_t> scope_id;
};

// Command key (the name exactly as a page invokes it) to its grants, never empty.
using CommandGrants = std::map<std::string, std::vector<ResolvedGrant>, std::less<>>;
using ScopeValues = std::vector<Json>;

struct Grants {
  CommandGrants allowed;
  CommandGrants denied;
  std::map<std::uint64_t, ScopeValues> command_scopes;
  ScopeValues global_scope;
};

namespace detail {
struct ParsedAddress;
}

// Built once, then only read. Moving is for the build; a set that is being
// checked stays where it is.
class PermissionSet {
 public:
  PermissionSet(Manifests manifests, Grants grants);
  PermissionSet(PermissionSet&& other) noexcept;
  PermissionSet& operator=(PermissionSet&& other) noexcept;

  const Manifests& manifests() const { return manifests_; }
  const Grants& grants() const { return grants_; }

  // The grants that allow `command` for this caller, or nothing when none does.
  // A grant fits when its context fits the page and the web view label matches
  // one of its webview patterns or the window label one of its window patterns.
  std::optional<std::vector<const ResolvedGrant*>> check(std::string_view command,
                                                         std::string_view window,
                                                         std::string_view webview,
                                                         const Page& page) const;

 private:
  // The last remote page's address as parsed, with its text: a page makes
  // many calls, and parsing its address was most of the time of a check.
  std::shared_ptr<const detail::ParsedAddress> address_of(const Page& page) const;

  Manifests manifests_;
  Grants grants_;
  mutable std::mutex mutex_;  // held for the lookup of a check, and for last_address_
  mutable std::shared_ptr<const detail::ParsedAddress> last_address_;
};

// "Command <name> not allowed by ACL", the name as invoked.
std::string refusal_text(std::string_view command);

}  // namespace shell::acl
