#pragma once

// Which page listens for which event, and who gets an emitted one.
//
// A target, as pages write it: {"kind": "Any"}, {"kind": "App"}, or
// {"kind": "AnyLabel" | "Window" | "Webview" | "WebviewWindow", "label": "main"}.
// A listener listens on a target (Any unless it says otherwise): it hears every
// event emitted to all, and of the events emitted to one target those for its
// own target. Any hears everything; AnyLabel matches every kind of that label.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.hpp"

namespace shell::events {

struct Target {
  enum class Kind { any, any_label, app, window, webview, webview_window } kind = Kind::any;
  std::string label;  // for the labelled kinds
  friend bool operator==(const Target&, const Target&) = default;
};

// Reads a target. A labelled kind without a label (or with null) means the
// calling page's own window, `own_label`.
std::expected<Target, std::string> parse_target(const Json& json, std::string_view own_label);

// Whether a listener on `listening` hears an event emitted to `to`.
bool hears(const Target& listening, const Target& to);

struct Listener {
  std::uint64_t id;         // the event id the page got back
  std::string event;
  std::string webview;      // label of the page's web view
  std::uint64_t handler;    // the page's callback number
  Target target;
};

// One callback to run in one page.
struct Delivery {
  std::string webview;
  std::uint64_t handler;
  std::uint64_t id;
};

// Every member may be called from any thread.
class Listeners {
 public:
  std::uint64_t add(std::string event, std::string webview, std::uint64_t handler, Target target);
  // Removes a listener of the page `webview`; false if it has none by that id and event.
  bool remove(std::string_view event, std::uint64_t id, std::string_view webview);
  // Drops every listener of a page that has gone (closed or navigated away).
  void forget(std::string_view webview);
  // Who hears `event`: emitted to all when `to` is empty, else to that target.
  std::vector<Delivery> deliveries(std::string_view event, const std::optional<Target>& to) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::vector<Listener> listeners_;
};

// The script that hands an event to a page's callback.
std::string callback_script(const Delivery& delivery, std::string_view event, const Json& payload);

// The script that calls a page's callback `handler` (made by its transformCallback) with `data`.
std::string callback_script(std::uint64_t handler, const Json& data);

}  // namespace shell::events
