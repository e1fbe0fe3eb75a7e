// The store's page commands; their argument forms are listed in shell/store.hpp.

#include <exception>

#include "shell/args.hpp"
#include "shell/store.hpp"
#include "state.hpp"

namespace shell::store {

namespace {

using detail::Registry;
using detail::State;
using Result = std::expected<Json, std::string>;

struct Request {
  const AppHandle& app;
  const std::shared_ptr<Registry>& registry;
  const Json& args;
  std::string_view command;
};

std::expected<std::shared_ptr<State>, std::string> target(const Request& r) {
  auto rid = args::required<std::uint64_t>(r.args, "rid", r.command);
  if (!rid) return std::unexpected(rid.error());
  if (auto state = detail::find_resource(r.app, *rid)) return state;
  return std::unexpected("resource id " + std::to_string(*rid) + " is not an open store");
}

Result load(const Request& r) {
  auto path = args::required<std::string>(r.args, "path", r.command);
  if (!path) return std::unexpected(path.error());
  auto options = args::optional<Json>(r.args, "options", r.command);
  if (!options) return std::unexpected(options.error());
  Json defaults = Json::object();
  if (*options) {
    if (!(*options)->is_object())
      return std::unexpected(
          args::invalid("options", r.command, "invalid type: " + args::describe(**options) + ", expected a map"));
    auto given = args::optional<Json>(**options, "defaults", r.command);
    if (!given) return std::unexpected(given.error());
    if (*given) {
      if (!(*given)->is_object())
        return std::unexpected(
            args::invalid("defaults", r.command, "invalid type: " + args::describe(**given) + ", expected a map"));
      defaults = **given;
    }
  }
  auto state = detail::open_state(r.app, *r.registry, *path, defaults);
  if (!state) return std::unexpected(state.error());
  return detail::resource_id(r.app, *r.registry, *state);
}

Result get_store(const Request& r) {
  auto path = args::required<std::string>(r.args, "path", r.command);
  if (!path) return std::unexpected(path.error());
  auto state = detail::loaded_state(r.app, *r.registry, *path);
  if (!state) return std::unexpected(state.error());
  if (!*state) return nullptr;
  return detail::resource_id(r.app, *r.registry, *state);
}

Result set(const Request& r) {
  auto state = target(r);
  if (!state) return std::unexpected(state.error());
  auto key = args::required<std::string>(r.args, "key", r.command);
  if (!key) return std::unexpected(key.error());
  auto value = args::required<Json>(r.args, "value", r.command);
  if (!value) return std::unexpected(value.error());
  detail::set(r.app, r.registry, *state, std::move(*key), std::move(*value));
  return nullptr;
}

// Runs `read` over the entries under the store's lock.
template <class F>
Result read(const Request& r, F read) {
  auto state = target(r);
  if (!state) return std::unexpected(state.error());
  std::lock_guard lock((*state)->mutex);
  return read((*state)->entries);
}

template <class F>
Result read_key(const Request& r, F fn) {
  auto key = args::required<std::string>(r.args, "key", r.command);
  if (!key) return std::unexpected(key.error());
  return read(r, [&](const Json& entries) { return fn(entries, *key); });
}

Result get(const Request& r) {
  return read_key(r, [](const Json& entries, const std::string& key) -> Json {
    auto it = entries.find(key);
    if (it == entries.end()) return Json::array({nullptr, false});
    return Json::array({*it, true});
  });
}

Result has(const Request& r) {
  return read_key(r, [](const Json& entries, const std::string& key) -> Json { return entries.contains(key); });
}

Result erase(const Request& r) {
  auto state = target(r);
  if (!state) return std::unexpected(state.error());
  auto key = args::required<std::string>(r.args, "key", r.command);
  if (!key) return std::unexpected(key.error());
  return detail::erase(r.app, r.registry, *state, *key);
}

Result clear(const Request& r) {
  auto state = target(r);
  if (!state) return std::unexpected(state.error());
  detail::clear(r.app, r.registry, *state);
  return nullptr;
}

Result reset(const Request& r) {
  auto state = target(r);
  if (!state) return std::unexpected(state.error());
  detail::reset(r.app, r.registry, *state);
  return nullptr;
}

Result keys(const Request& r) {
  return read(r, [](const Json& entries) -> Json {
    Json out = Json::array();
    for (const auto& [key, value] : entries.items()) out.push_back(key);
    return out;
  });
}

Result values(const Request& r) {
  return read(r, [](const Json& entries) -> Json {
    Json out = Json::array();
    for (const auto& value : entries) out.push_back(value);
    return out;
  });
}

Result entries(const Request& r) {
  return read(r, [](const Json& entries) -> Json {
    Json out = Json::array();
    for (const auto& [key, value] : entries.items()) out.push_back(Json::array({key, value}));
    return out;
  });
}

Result length(const Request& r) {
  return read(r, [](const Json& entries) -> Json { return entries.size(); });
}

Result reload(const Request& r) {
  auto state = target(r);
  if (!state) return std::unexpected(state.error());
  if (auto done = detail::reload(*r.registry, *state); !done) return std::unexpected(done.error());
  return nullptr;
}

Result save(const Request& r) {
  auto state = target(r);
  if (!state) return std::unexpected(state.error());
  if (auto done = detail::save(*r.registry, *state); !done) return std::unexpected(done.error());
  return nullptr;
}

using Command = Result (*)(const Request&);

struct Entry {
  std::string_view name;
  Command run;
};

constexpr Entry commands[] = {
    {"load", load},       {"get_store", get_store}, {"set", set},       {"get", get},   {"has", has},
    {"delete", erase},    {"clear", clear},         {"reset", reset},   {"keys", keys}, {"values", values},
    {"entries", entries}, {"length", length},       {"reload", reload}, {"save", save},
};

Command find_command(std::string_view name) {
  for (const auto& entry : commands)
    if (entry.name == name) return entry.run;
  return nullptr;
}

}  // namespace

Plugin plugin() {
  Plugin p;
  p.name = "store";
  p.init = [](const AppHandle& app) -> std::expected<void, std::string> {
    detail::install_registry(app);
    return {};
  };
  // A change made just before the last window closed is still waiting for its delayed save.
  p.exit = [](const AppHandle& app) {
    if (auto registry = detail::find_registry(app)) detail::flush(*registry);
  };
  p.handle = [](std::string_view command, Invoke&& call) {
    Command run = find_command(command);
    if (!run) return reject_unknown_command("store", command, call);
    auto registry = detail::find_registry(call.app);
    if (!registry) return call.resolver.reject("the store plug-in is not initialised");
    // A store's lock may be held by a save that writes the file: off the main thread.
    auto app = call.app;
    app.spawn([run, registry = std::move(registry), name = std::string(command), call = std::move(call)]() mutable {
      // Copying or writing a deeper value would recurse too far; the entries of
      // a file stay within the depth that loads, since the arguments' object
      // stands in for the file's.
      if (json_depth(call.args) > max_json_depth)
        return call.resolver.reject("invalid args for command `" + name + "`: nested more than " +
                                    std::to_string(max_json_depth) + " levels deep");
      try {
        call.resolver.answer(run(Request{call.app, registry, call.args, name}));
      } catch (const std::exception& error) {
        call.resolver.reject(std::string(error.what()));
      }
    });
  };
  return p;
}

}  // namespace shell::store
