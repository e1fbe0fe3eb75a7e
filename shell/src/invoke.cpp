/*
 * Resolver holds a one-shot reply callback. settle calls it at most once and clears it. A Resolver
 * that is destroyed or overwritten unanswered rejects with a fixed message.
 */
#include "shell/invoke.hpp"

#include "shell/plugin.hpp"

namespace shell {

Resolver& Resolver::operator=(Resolver&& other) noexcept {
  if (this != &other) {
    if (reply_) settle(false, "command dropped without an answer");
    reply_ = std::exchange(other.reply_, nullptr);
  }
  return *this;
}

Resolver::~Resolver() {
  if (reply_) settle(false, "command dropped without an answer");
}

void Resolver::answer(std::expected<Json, std::string> result) {
  if (result) {
    resolve(*std::move(result));
  } else {
    reject(std::move(result.error()));
  }
}

void Resolver::settle(bool ok, Json value) {
  if (auto reply = std::exchange(reply_, nullptr)) reply(ok, std::move(value));
}

void reject_unknown_command(std::string_view plugin, std::string_view command, Invoke& call) {
  call.resolver.reject("command " + std::string(command) + " not found in plugin " + std::string(plugin));
}

}  // namespace shell
