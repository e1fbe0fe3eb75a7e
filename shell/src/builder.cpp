/*
 * Collects an application's settings before it is built. Plugins and managed state are appended in
 * call order, while a later on_command or setup replaces the earlier handler. Each setter returns
 * the builder for chaining, and each builder draws a fresh invoke key when constructed.
 */
#include "shell/builder.hpp"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>

namespace shell {

std::string make_invoke_key() {
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted, so this loops until all 16
  // bytes are filled; any other failure aborts.
  while (got < sizeof bytes) {
    auto n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror("getrandom");
      std::abort();
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  // Each byte becomes two lowercase hex digits, high nibble first, giving 32 characters; byte 0xA7
  // gives a7.
  for (auto b : bytes) {
    key += digits[b >> 4];
    key += digits[b & 15];
  }
  return key;
}

Builder::Builder() : key_(make_invoke_key()) {}

Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::manage_any(std::type_index type, std::shared_ptr<void> value) {
  state_.emplace_back(type, std::move(value));
  return *this;
}

Builder& Builder::on_command(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupFn setup) {
  setup_ = std::move(setup);
  return *this;
}

}  // namespace shell
