#pragma once

// The program's permission data: the manifests of every command group a page
// may be granted, and the permission set resolved from the grant rule.

#include <expected>
#include <string>
#include <string_view>

#include "shell/acl.hpp"

namespace vardello {

// All thirteen manifests, from constants.
shell::acl::Manifests build_manifests();

// Grants window "main" the rule's permissions and the program's own commands,
// for local pages and for remote pages under remote_origin + "/*". Fails with a
// text naming the pattern when a pattern does not parse.
std::expected<shell::acl::PermissionSet, std::string> build_permission_set(std::string_view remote_origin);

}  // namespace vardello
