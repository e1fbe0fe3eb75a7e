/*
 * Routes events to the webview listeners that asked for them. parse_target turns a page's JSON
 * target into a Target, and hears decides whether a listener's target accepts an event's target.
 * Listeners keeps the registrations under a mutex and hands out snapshots of matching deliveries.
 * callback_script turns each delivery into a JavaScript call on the page.
 */
#include "events.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace shell::events {

namespace {

using Kind = Target::Kind;

// These are the kind names a page may send, and they are matched exactly.
constexpr std::array<std::pair<std::string_view, Kind>, 6> kinds{{
    {"Any", Kind::any},
    {"AnyLabel", Kind::any_label},
    {"App", Kind::app},
    {"Window", Kind::window},
    {"Webview", Kind::webview},
    {"WebviewWindow", Kind::webview_window},
}};

// Any and App are the only kinds that carry no label.
bool labelled(Kind kind) { return kind != Kind::any && kind != Kind::app; }

}  // namespace

std::expected<Target, std::string> parse_target(const Json& json, std::string_view own_label) {
  // A null target gives a default-constructed Target.
  if (json.is_null()) return Target{};
  // A bare label, as a page may pass to emit_to.
  if (json.is_string()) return Target{Kind::any_label, json.get<std::string>()};
  if (!json.is_object()) return std::unexpected("an event target must be an object with a \"kind\"");
  auto kind_it = json.find("kind");
  if (kind_it == json.end() || !kind_it->is_string()) return std::unexpected("an event target needs a \"kind\"");
  auto name = kind_it->get<std::string>();
  auto found = std::ranges::find(kinds, name, &std::pair<std::string_view, Kind>::first);
  if (found == kinds.end()) return std::unexpected("unknown event target kind `" + name + "`");
  Target target{found->second, {}};
  if (labelled(target.kind)) {
    auto label = json.find("label");
    if (label == json.end() || label->is_null()) {
      // A labelled kind with a missing or null label takes the label of the caller's own webview.
      target.label = own_label;
    } else if (label->is_string()) {
      target.label = label->get<std::string>();
    } else {
      return std::unexpected("the label of an event target must be a string");
    }
  }
  return target;
}

bool hears(const Target& listening, const Target& to) {
  // Any on either side matches everything.
  if (listening.kind == Kind::any || to.kind == Kind::any) return true;
  if (listening.kind == Kind::any_label || to.kind == Kind::any_label)
    return labelled(listening.kind) && labelled(to.kind) && listening.label == to.label;
  // Otherwise both kind and label must be equal.
  return listening == to;
}

std::uint64_t Listeners::add(std::string event, std::string webview, std::uint64_t handler, Target target) {
  std::lock_guard lock(mutex_);
  // Ids come from one counter per Listeners and are not reused after removal.
  auto id = next_++;
  listeners_.push_back({id, std::move(event), std::move(webview), handler, std::move(target)});
  return id;
}

bool Listeners::remove(std::string_view event, std::uint64_t id, std::string_view webview) {
  std::lock_guard lock(mutex_);
  // All three fields must match, so one webview cannot remove another's listener by its id; the
  // result says whether anything was removed.
  return std::erase_if(listeners_, [&](const Listener& l) {
           return l.id == id && l.event == event && l.webview == webview;
         }) > 0;
}

void Listeners::forget(std::string_view webview) {
  std::lock_guard lock(mutex_);
  // Drops every listener registered by the webview.
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview == webview; });
}

// Returns copies so callers can act on them after the lock is released. With no target, every
// listener of the event receives it.
std::vector<Delivery> Listeners::deliveries(std::string_view event, const std::optional<Target>& to) const {
  std::vector<Delivery> out;
  std::lock_guard lock(mutex_);
  for (const auto& l : listeners_)
    if (l.event == event && (!to || hears(l.target, *to))) out.push_back({l.webview, l.handler, l.id});
  return out;
}

std::size_t Listeners::size() const {
  std::lock_guard lock(mutex_);
  return listeners_.size();
}

std::string callback_script(const Delivery& delivery, std::string_view event, const Json& payload) {
  // The page receives the event name, the listener id and the payload in one object.
  return callback_script(delivery.handler, Json{{"event", event}, {"id", delivery.id}, {"payload", payload}});
}

std::string callback_script(std::uint64_t handler, const Json& data) {
  // Invalid UTF-8 in the data is replaced rather than thrown across a callback.
  return "window.__SHELL_INTERNALS__.runCallback(" + std::to_string(handler) + ", " +
         data.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
}

}  // namespace shell::events
