#pragma once

// The settings-store plug-in: key-value stores kept as JSON files in the
// application's config folder, one in-memory store per file for the whole
// process, loaded at its first open.
//
// File form: one JSON object, indented by two spaces, "{}" when empty, strings
// escaped minimally, no line break at the end. A file that is missing,
// unreadable or not exactly one JSON object (blanks, tabs, CR and LF around it
// only) or nested more than max_json_depth levels deep (the object counts as
// one) loads as an empty store and is left as it is until the next save.
//
// Every set, every delete that removed an entry, and each entry that clear or
// reset removes or changes, is announced to all pages as "store://change"
// with {"path", "resourceId", "key", "value", "exists"} ("path" relative to
// the config folder, "resourceId" null while no page holds the store open,
// "value" null when the entry was removed) and schedules a save 100 ms later;
// a further change restarts the delay and an explicit save cancels it.
//
// Page commands ("plugin:store|<command>", arguments as a JSON object):
//   load      {path, options?: {defaults?: object}}  -> resource id
//             (defaults: entries the store starts with when first loaded in
//             this process, and what `reset` returns to)
//   get_store {path}             -> resource id, or null when not loaded
//   set       {rid, key, value}  -> null
//   get       {rid, key}         -> [value or null, exists]
//   has       {rid, key}         -> boolean
//   delete    {rid, key}         -> boolean: whether an entry was removed
//   clear     {rid}              -> null
//   reset     {rid}              -> null
//   keys      {rid}              -> [key, ...]
//   values    {rid}              -> [value, ...]
//   entries   {rid}              -> [[key, value], ...]
//   length    {rid}              -> number of entries
//   reload    {rid}              -> null: the file read again (a missing file
//                                   gives the defaults; an unreadable or
//                                   malformed one is an error and changes nothing)
//   save      {rid}              -> null
// Arguments nested more than max_json_depth levels deep are refused, so a
// value that `set` takes always fits a file that loads again.
// One resource id per loaded store, in the application's resource table;
// "plugin:resources|close" forgets it, the store itself stays loaded. A path is
// relative to the config folder and must stay inside it: absolute paths, ".."
// and anything resolving outside (through a symbolic link, say) are refused.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/json.hpp"
#include "shell/plugin.hpp"

namespace shell::store {

namespace detail {
struct Registry;
struct State;
}  // namespace detail

// A handle to one in-memory store; copies share it. Every member may be called
// from any thread and never blocks on the main loop.
class Store {
 public:
  // Made by open().
  Store(AppHandle app, std::shared_ptr<detail::Registry> registry, std::shared_ptr<detail::State> state);

  // A copy of the value, or nothing when the key is absent.
  std::optional<Json> get(std::string_view key) const;
  // Replaces the value in memory at once.
  void set(std::string key, Json value);
  // Removes the entry in memory at once; whether there was one.
  bool erase(std::string_view key);
  // Writes the whole store to its file before returning, through a temporary
  // file in the same folder renamed over it, so the file is never left partly
  // written. A system error reads "<message> (os error <number>)".
  std::expected<void, std::string> save();

 private:
  AppHandle app_;
  std::shared_ptr<detail::Registry> registry_;
  std::shared_ptr<detail::State> state_;
};

// The store for `path` under the application's config folder, loaded from its
// file at the first open in this process. Fails when the folder cannot be
// determined ("unknown path"), when the path would leave it, or when the
// plug-in is not registered.
std::expected<Store, std::string> open(const AppHandle& app, std::string_view path);

// The settings-store plug-in "store".
Plugin plugin();

}  // namespace shell::store
