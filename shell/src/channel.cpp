#include "shell/channel.hpp"

#include "core.hpp"
#include "shell/acl.hpp"

namespace shell {

namespace {

// Compares without an early exit, so the time taken says nothing about the key.
bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

constexpr std::string_view plugin_prefix = "plugin:";

}  // namespace

std::optional<Message> decode_message(std::string_view text) {
  if (text.size() > max_message_bytes) return std::nullopt;
  auto line = [&]() -> std::optional<std::string_view> {
    auto end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    auto head = text.substr(0, end);
    text.remove_prefix(end + 1);
    return head;
  };
  auto key = line();
  auto url = key ? line() : std::nullopt;
  if (!url) return std::nullopt;
  if (json_text_depth(text) > max_json_depth) return std::nullopt;
  Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto cmd = json.find("cmd");
  auto id = json.find("id");
  if (cmd == json.end() || !cmd->is_string() || id == json.end()) return std::nullopt;
  // The page's numbers are JavaScript's: only integers it can hold exactly.
  constexpr std::int64_t safe = (std::int64_t{1} << 53) - 1;
  bool exact = id->is_number_unsigned() ? id->get<std::uint64_t>() <= std::uint64_t{safe}
                                        : id->is_number_integer() && id->get<std::int64_t>() >= -safe &&
                                              id->get<std::int64_t>() <= safe;
  if (!exact) return std::nullopt;
  // Taken out of the parsed call, which is dropped here, rather than copied.
  Message message{std::move(cmd->get_ref<std::string&>()), Json::object(), std::string(*key), std::string(*url),
                  id->get<std::int64_t>()};
  // Arguments of the wrong shape still reach the command, whose argument
  // reader answers for them.
  if (auto args = json.find("args"); args != json.end() && !args->is_null()) message.args = std::move(*args);
  return message;
}

bool route(const AppHandle& app, Message message, Caller caller, Resolver::Reply reply) {
  auto& core = app.core();
  if (!same_key(message.key, core.invoke_key)) return false;

  Invoke call{app, std::move(message.cmd), std::move(message.args), std::move(caller.window),
              std::move(caller.webview), std::move(caller.page), {}, Resolver(std::move(reply))};

  auto grants = core.context->acl ? core.context->acl->check(call.command, call.window, call.webview, call.page)
                                  : std::nullopt;
  if (!grants) {
    call.resolver.reject(acl::refusal_text(call.command));
    return true;
  }
  call.grants = std::move(*grants);

  std::string_view name = call.command;
  if (name.starts_with(plugin_prefix)) {
    name.remove_prefix(plugin_prefix.size());
    auto bar = name.find('|');
    auto group = name.substr(0, bar);
    auto command = bar == std::string_view::npos ? std::string_view{} : name.substr(bar + 1);
    auto plugin = core.plugins.find(group);
    if (plugin == core.plugins.end() || !plugin->second.handle) {
      call.resolver.reject("plugin " + std::string(group) + " not found");
      return true;
    }
    // The views point into call.command, which the plug-in receives; copy first.
    std::string command_name(command);
    plugin->second.handle(command_name, std::move(call));
    return true;
  }

  if (!core.handler || !core.handler(call)) call.resolver.reject("Command " + call.command + " not found");
  return true;
}

}  // namespace shell
