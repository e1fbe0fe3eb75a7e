/*
 * Decides which grants allow a command for a caller, identified by its window label, webview label
 * and page. check returns every fitting grant, or nothing when none fits. Remote pages must match
 * a grant's URL pattern. The parsed address of the last remote page checked is cached in
 * last_address_ and shared between threads under mutex_, so repeated calls from one page parse its
 * URL once.
 */
#include <utility>

#include "address.hpp"

namespace shell::acl {

namespace detail {
struct ParsedAddress {
  std::string text;
  Address address;
};
}  // namespace detail

namespace {

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  for (const auto& pattern : patterns)
    if (matches(pattern, label)) return true;
  return false;
}

}  // namespace

PermissionSet::PermissionSet(Manifests manifests, Grants grants)
    : manifests_(std::move(manifests)), grants_(std::move(grants)) {}

PermissionSet::PermissionSet(PermissionSet&& other) noexcept
    : manifests_(std::move(other.manifests_)), grants_(std::move(other.grants_)) {}

// The cached address is cleared rather than carried over with the moved data.
PermissionSet& PermissionSet::operator=(PermissionSet&& other) noexcept {
  manifests_ = std::move(other.manifests_);
  grants_ = std::move(other.grants_);
  last_address_ = nullptr;
  return *this;
}

std::optional<std::vector<const ResolvedGrant*>> PermissionSet::check(std::string_view command,
                                                                      std::string_view window,
                                                                      std::string_view webview,
                                                                      const Page& page) const {
  const std::vector<ResolvedGrant>* list = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto entry = grants_.allowed.find(command);
    if (entry == grants_.allowed.end()) return std::nullopt;
    list = &entry->second;  // grants never change once built
  }

  // The page's address is read at most once, and only if a remote grant fits the caller.
  std::shared_ptr<const detail::ParsedAddress> address;
  // A local page fits only local contexts, and a remote page fits only remote contexts whose
  // pattern matches. An address that fails to parse is null, and detail::matches then refuses it.
  auto fits_page = [&](const ExecutionContext& context) {
    if (page.kind == Page::Kind::local) return std::holds_alternative<LocalContext>(context);
    const auto* remote = std::get_if<RemoteContext>(&context);
    if (!remote) return false;
    if (!address) address = address_of(page);
    return detail::matches(remote->url, address->address.get());
  };

  std::vector<const ResolvedGrant*> fitting;
  for (const auto& grant : *list) {
    // A grant applies when either its webview patterns match the webview label or its window
    // patterns match the window label.
    if (!any_matches(grant.webviews, webview) && !any_matches(grant.windows, window)) continue;
    if (!fits_page(grant.context)) continue;
    if (fitting.empty()) fitting.reserve(list->size());
    fitting.push_back(&grant);
  }
  if (fitting.empty()) return std::nullopt;
  return fitting;
}

// The cached pointer is copied under the lock and then used outside it, so parsing never holds
// mutex_. Two threads may parse at once, and the later store wins. A replaced entry stays alive
// for whoever still holds it.
std::shared_ptr<const detail::ParsedAddress> PermissionSet::address_of(const Page& page) const {
  std::shared_ptr<const detail::ParsedAddress> last;
  {
    std::lock_guard lock(mutex_);
    last = last_address_;
  }
  if (last && last->text == page.url) return last;
  auto parsed = std::make_shared<const detail::ParsedAddress>(
      detail::ParsedAddress{page.url, detail::parse_address(page.url)});
  std::lock_guard lock(mutex_);
  last_address_ = parsed;
  return parsed;
}

std::string refusal_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace shell::acl
