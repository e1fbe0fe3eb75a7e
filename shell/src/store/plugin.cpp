// The store's page commands; their argument forms are listed in shell/store.hpp.

#include "shell/args.hpp"
#include "shell/command.hpp"
#include "shell/store.hpp"
#include "state.hpp"

namespace shell::store {

namespace {

using detail::Registry;
using detail::State;

// Every store command's first argument: the plug-in's registry, and a guard
// on depth. Copying or writing a deeper value would recurse too far; the
// entries of a file stay within the depth that loads, since the arguments'
// object stands in for the file's.
struct Stores {
  std::shared_ptr<Registry> registry;

  // The key is ignored: the registry comes from the application, so this fails only when the
  // plug-in's init has not installed one. The depth check covers the whole argument object, so a
  // value nested too deeply under any key is refused here.
  static std::expected<Stores, std::string> decode(const Invoke& call, std::string_view, std::string_view command) {
    auto registry = detail::find_registry(call.app);
    if (!registry) return std::unexpected("the store plug-in is not initialised");
    if (json_depth(call.args) > max_json_depth)
      return std::unexpected("invalid args for command `" + std::string(command) + "`: nested more than " +
                             std::to_string(max_json_depth) + " levels deep");
    return Stores{std::move(registry)};
  }
};

// An open store named by its resource id.
struct Target {
  std::shared_ptr<State> state;

  // The id is read as an unsigned 64-bit number. find_resource gives null for an id beyond the
  // ResourceId range or one that holds no store, and either case ends in the error below.
  static std::expected<Target, std::string> decode(const Invoke& call, std::string_view key, std::string_view command) {
    auto rid = args::required<std::uint64_t>(call.args, key, command);
    if (!rid) return std::unexpected(rid.error());
    if (auto state = detail::find_resource(call.app, *rid)) return Target{std::move(state)};
    return std::unexpected("resource id " + std::to_string(*rid) + " is not an open store");
  }
};

// The empty key matches Stores::decode, which ignores it.
constexpr auto stores = arg<Stores>("");
constexpr auto rid = arg<Target>("rid");
constexpr auto key = arg<std::string>("key");
constexpr auto path = arg<std::string>("path");

// Reads the entries under the store's lock.
template <class F>
auto read(F fn) {
  // Stores is taken but unused, so the registry and depth checks still run. The entries are copied
  // into the result while the lock is held.
  return [fn](Invoke&, Stores, Target t) -> Json {
    std::lock_guard lock(t.state->mutex);
    return fn(t.state->entries);
  };
}

// Reads one key's entry under the store's lock.
template <class F>
auto read_key(F fn) {
  // The order is Stores, key, Target, so the commands built from this list `key` before `rid`,
  // unlike set and delete.
  return [fn](Invoke&, Stores, std::string k, Target t) -> Json {
    std::lock_guard lock(t.state->mutex);
    return fn(t.state->entries, k);
  };
}

// Both `options` and its "defaults" are optional, but each must be a map when given; for example,
// {"defaults": 5} is refused as an invalid type.
Result load(Invoke& call, Stores s, std::string name, std::optional<Json> options) {
  constexpr std::string_view command = "load";
  Json defaults = Json::object();
  if (options) {
    if (!options->is_object())
      return std::unexpected(
          args::invalid("options", command, "invalid type: " + args::describe(*options) + ", expected a map"));
    auto given = args::optional<Json>(*options, "defaults", command);
    if (!given) return std::unexpected(given.error());
    if (*given) {
      if (!(*given)->is_object())
        return std::unexpected(
            args::invalid("defaults", command, "invalid type: " + args::describe(**given) + ", expected a map"));
      defaults = **given;
    }
  }
  // The defaults only matter on the first open of this path. A store already in memory is returned
  // as it is, with the entries and defaults it already has.
  auto state = detail::open_state(call.app, *s.registry, name, defaults);
  if (!state) return std::unexpected(state.error());
  // An existing id is reused, so pages loading the same store share one rid.
  return detail::resource_id(call.app, *s.registry, *state);
}

// Looks the store up without loading it; a refused or escaping path is still an error.
Result get_store(Invoke& call, Stores s, std::string name) {
  auto state = detail::loaded_state(call.app, *s.registry, name);
  if (!state) return std::unexpected(state.error());
  // A null state means the path was valid but the store has not been loaded, and the page receives
  // JSON null.
  if (!*state) return nullptr;
  return detail::resource_id(call.app, *s.registry, *state);
}

std::vector<Command> table() {
  // A store's lock may be held by a save that writes the file: off the main thread.
  constexpr auto worker = Thread::worker;
  return {
      command("load", worker, load, stores, path, arg<std::optional<Json>>("options")),
      command("get_store", worker, get_store, stores, path),
      command("set", worker,
              [](Invoke& call, Stores s, Target t, std::string k, Json value) {
                // The change event and the delayed save both happen inside detail::set.
                detail::set(call.app, s.registry, t.state, std::move(k), std::move(value));
                return nullptr;
              },
              stores, rid, key, arg<Json>("value")),
      command("get", worker, read_key([](const Json& entries, const std::string& k) -> Json {
                // Returns [value, found], so a stored null can be told from a missing key: a
                // missing key gives [null, false], and a key holding null gives [null, true].
                auto it = entries.find(k);
                if (it == entries.end()) return Json::array({nullptr, false});
                return Json::array({*it, true});
              }),
              stores, key, rid),
      command("has", worker, read_key([](const Json& entries, const std::string& k) -> Json { return entries.contains(k); }),
              stores, key, rid),
      command("delete", worker,
              [](Invoke& call, Stores s, Target t, std::string k) { return detail::erase(call.app, s.registry, t.state, k); },
              stores, rid, key),
      command("clear", worker,
              [](Invoke& call, Stores s, Target t) {
                detail::clear(call.app, s.registry, t.state);
                return nullptr;
              },
              stores, rid),
      command("reset", worker,
              [](Invoke& call, Stores s, Target t) {
                // Restores the defaults, emitting a change only for keys that were removed or
                // whose value differs, and saving only if there was any change.
                detail::reset(call.app, s.registry, t.state);
                return nullptr;
              },
              stores, rid),
      command("keys", worker, read([](const Json& entries) {
                // Keys come in the object's own iteration order. values and entries walk the same
                // object, so the three commands list entries in the same order.
                Json out = Json::array();
                for (const auto& [k, value] : entries.items()) out.push_back(k);
                return out;
              }),
              stores, rid),
      command("values", worker, read([](const Json& entries) {
                Json out = Json::array();
                for (const auto& value : entries) out.push_back(value);
                return out;
              }),
              stores, rid),
      command("entries", worker, read([](const Json& entries) {
                Json out = Json::array();
                for (const auto& [k, value] : entries.items()) out.push_back(Json::array({k, value}));
                return out;
              }),
              stores, rid),
      command("length", worker, read([](const Json& entries) { return Json(entries.size()); }), stores, rid),
      command("reload", worker, [](Invoke&, Stores s, Target t) { return detail::reload(*s.registry, t.state); },
              stores, rid),
      command("save", worker, [](Invoke&, Stores s, Target t) { return detail::save(*s.registry, t.state); }, stores,
              rid),
  };
}

}  // namespace

Plugin plugin() {
  // init installs the registry only if the application has none, so every later command finds the
  // same stores.
  Plugin p = commands_plugin("store", table());
  p.init = [](const AppHandle& app) -> std::expected<void, std::string> {
    detail::install_registry(app);
    return {};
  };
  // A change made just before the last window closed is still waiting for its delayed save.
  p.exit = [](const AppHandle& app) {
    // Writes each store with an unsaved change, synchronously, and ignores any error. When no
    // registry was installed, there is nothing to write.
    if (auto registry = detail::find_registry(app)) detail::flush(*registry);
  };
  return p;
}

}  // namespace shell::store
