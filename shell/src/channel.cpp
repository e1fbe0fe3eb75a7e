#include "shell/channel.hpp"

#include <algorithm>
#include <charconv>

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

// The page's numbers are JavaScript's: only integers it can hold exactly.
constexpr std::int64_t safe_integer = (std::int64_t{1} << 53) - 1;

struct Call {
  std::int64_t id;
  std::string cmd;
  Json args;
};

// The call as the page's half of the channel writes every one,
// {"id":N,"cmd":"NAME","args":ARGS} with N a plain non-negative integer and
// NAME printable ASCII without escapes, read without building the call's own
// object. Nothing for any other text, which the full parse reads instead: what
// this accepts, that reads alike.
std::optional<Call> read_written_call(std::string_view text) {
  auto take = [&](std::string_view part) {
    if (!text.starts_with(part)) return false;
    text.remove_prefix(part.size());
    return true;
  };
  if (!take(R"({"id":)")) return std::nullopt;
  std::uint64_t id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  auto digits = static_cast<std::size_t>(end - text.data());
  if (error != std::errc{} || (digits > 1 && text.front() == '0') || id > std::uint64_t{safe_integer})
    return std::nullopt;
  text.remove_prefix(digits);
  if (!take(R"(,"cmd":")")) return std::nullopt;
  auto name_end = std::ranges::find_if_not(text, [](char c) { return c >= ' ' && c <= '~' && c != '"' && c != '\\'; });
  if (name_end == text.end() || *name_end != '"') return std::nullopt;
  std::string cmd(text.begin(), name_end);
  text.remove_prefix(cmd.size() + 1);
  if (!take(R"(,"args":)") || !text.ends_with('}')) return std::nullopt;
  text.remove_suffix(1);
  // A text after the arguments' value, such as a second "cmd", makes it no value.
  Json args = text == "{}" ? Json::object() : Json::parse(text, nullptr, false);
  if (args.is_discarded()) return std::nullopt;
  return Call{static_cast<std::int64_t>(id), std::move(cmd), std::move(args)};
}

std::optional<Call> parse_call(std::string_view text) {
  Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto cmd = json.find("cmd");
  auto id = json.find("id");
  if (cmd == json.end() || !cmd->is_string() || id == json.end()) return std::nullopt;
  bool exact = id->is_number_unsigned() ? id->get<std::uint64_t>() <= std::uint64_t{safe_integer}
                                        : id->is_number_integer() && id->get<std::int64_t>() >= -safe_integer &&
                                              id->get<std::int64_t>() <= safe_integer;
  if (!exact) return std::nullopt;
  auto args = json.find("args");
  // Taken out of the parsed call, which is dropped here, rather than copied.
  return Call{id->get<std::int64_t>(), std::move(cmd->get_ref<std::string&>()),
              args == json.end() ? Json() : std::move(*args)};
}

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
  auto call = read_written_call(text);
  if (!call) call = parse_call(text);
  if (!call) return std::nullopt;
  Message message{std::move(call->cmd), Json::object(), std::string(*key), std::string(*url), call->id};
  // Arguments of the wrong shape still reach the command, whose argument
  // reader answers for them.
  if (!call->args.is_null()) message.args = std::move(call->args);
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
