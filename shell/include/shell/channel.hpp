#pragma once

// The native end of the command channel: what arrives from a page, and the road
// of one call through the key check, the permission check and routing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/invoke.hpp"
#include "shell/page.hpp"

namespace shell {

// A call as the channel's transport sends it: the invoke key and the calling
// document's address, each on a line of its own, then the page's call as it
// was made, {"id": integer, "cmd": string, "args": object (optional)}. The
// transport runs where page script cannot reach and adds the first two; what
// the page wrote comes after them, and so can change neither. The page's
// number for the call goes back with the answer.
struct Message {
  std::string cmd;
  Json args = Json::object();
  std::string key;
  std::string url;
  std::int64_t id = 0;
};

// Larger messages are dropped unread.
inline constexpr std::size_t max_message_bytes = 16 * 1024 * 1024;

// Anything that is not the channel's shape gives nothing, and so does a message
// nested more than max_json_depth levels deep (the call's own object included).
std::optional<Message> decode_message(std::string_view text);

// Who made a call: the window and web view as the native side knows them, the
// page from the transport's address of the calling document.
struct Caller {
  std::string window;
  std::string webview;
  Page page;
};

// Carries one call to its plug-in or to the command handler, on the main thread.
// A wrong invoke key drops the call without an answer and returns false; every
// other call is answered through `reply` exactly once.
bool route(const AppHandle& app, Message message, Caller caller, Resolver::Reply reply);

}  // namespace shell
