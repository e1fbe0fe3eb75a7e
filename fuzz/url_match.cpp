// The remote pattern of the real permission set against arbitrary addresses:
// a page may call the program's commands only from the origin itself.
// The permission check and the pattern must agree.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "config/permissions.hpp"
#include "shell/acl.hpp"
#include "support.hpp"
#include "uri_check.hpp"

namespace {

constexpr std::string_view origin = "https://dispatch.orvinet.example";

struct Fixture {
  shell::acl::PermissionSet set;
  const shell::acl::UrlPattern* remote = nullptr;

  explicit Fixture(shell::acl::PermissionSet built) : set(std::move(built)) {
    // The pattern as the set holds it: the remote grant of a program command.
    for (const auto& grant : set.grants().allowed.at("play_alarm"))
      if (auto* context = std::get_if<shell::acl::RemoteContext>(&grant.context)) remote = &context->url;
    if (!remote) fuzz::fail("play_alarm has no remote grant");
  }
};

const Fixture& fixture() {
  static const Fixture instance([] {
    auto set = vardello::build_permission_set(origin);
    if (!set) fuzz::fail("build_permission_set", set.error());
    return std::move(*set);
  }());
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& fx = fixture();
  std::string address(reinterpret_cast<const char*>(data), size);
  bool matched = shell::acl::matches(*fx.remote, address);
  bool allowed = fx.set.check("play_alarm", "main", "main", {shell::Page::Kind::remote, address}).has_value();
  fuzz::require(matched == allowed, "the permission check and its pattern disagree", address);
  if (matched) fuzz::check_match(address, "https", "dispatch.orvinet.example", std::nullopt);
  return 0;
}
