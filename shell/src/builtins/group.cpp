#include "group.hpp"

#include <exception>
#include <memory>

namespace shell::builtins {

std::expected<std::vector<std::string>, std::string> Request::strings(std::string_view key) const {
  auto value = required<Json>(key);
  if (!value) return std::unexpected(value.error());
  std::vector<std::string> out;
  bool ok = value->is_array();
  for (std::size_t i = 0; ok && i < value->size(); ++i) {
    ok = (*value)[i].is_string();
    if (ok) out.push_back((*value)[i].get<std::string>());
  }
  if (!ok) return std::unexpected(invalid(key, "invalid type: " + args::describe(*value) + ", expected a sequence of strings"));
  return out;
}

Plugin group(std::string name, Commands commands) {
  Plugin p;
  p.name = name;
  p.handle = [name, commands = std::make_shared<const Commands>(std::move(commands))](std::string_view command,
                                                                                    Invoke&& call) {
    auto found = commands->find(command);
    if (found == commands->end()) {
      reject_unknown_command(name, command, call);
      return;
    }
    // Nothing may throw back into the channel's C callback.
    Result result;
    try {
      result = found->second(Request{call, command});
    } catch (const std::exception& e) {
      result = std::unexpected(std::string(e.what()));
    }
    call.resolver.answer(std::move(result));
  };
  return p;
}

}  // namespace shell::builtins
