#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/json.hpp"
#include "shell/page.hpp"

namespace shell {

namespace acl {
struct ResolvedGrant;
}

// Answers one command call exactly once, from any thread. A resolver that is
// destroyed unanswered rejects its call, so no page promise is left hanging.
class Resolver {
 public:
  // Receives the outcome once: ok with the value, or not ok with the rejection value.
  using Reply = std::move_only_function<void(bool ok, Json value)>;

  Resolver() = default;
  explicit Resolver(Reply reply) : reply_(std::move(reply)) {}
  Resolver(Resolver&& other) noexcept : reply_(std::exchange(other.reply_, nullptr)) {}
  Resolver& operator=(Resolver&& other) noexcept;
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;
  ~Resolver();

  void resolve(Json value) { settle(true, std::move(value)); }
  void reject(Json value) { settle(false, std::move(value)); }
  // Success resolves with the value; an error text rejects with that string.
  void answer(std::expected<Json, std::string> result);

  // True while the call is still unanswered.
  explicit operator bool() const { return static_cast<bool>(reply_); }

 private:
  void settle(bool ok, Json value);
  Reply reply_;
};

// One command call as it travels from the channel to its command.
struct Invoke {
  AppHandle app;
  std::string command;  // exactly as the page invoked it
  Json args = Json::object();
  std::string window;   // label of the calling window
  std::string webview;  // label of the calling web view
  Page page;
  std::vector<const acl::ResolvedGrant*> grants;  // what allowed the call
  Resolver resolver;
};

// Handles a call that names no plug-in. Returns true if it took the call over
// (and so answers it); false leaves the call with the shell, which rejects it.
using CommandHandler = std::function<bool(Invoke& call)>;

}  // namespace shell
