/*
 * Stores resources in a map guarded by a mutex, keyed by ids that only grow and holding a type tag
 * beside a type-erased shared pointer; the typed add and get in the header wrap add_any and find.
 */
#include "resources.hpp"

#include "core.hpp"

namespace shell {

ResourceId ResourceTable::add_any(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(mutex_);
  // Ids are never reused, so a stale id cannot reach a newer resource.
  ResourceId id = next_++;
  entries_.emplace(id, std::pair{type, std::move(value)});
  return id;
}

std::pair<std::type_index, std::shared_ptr<void>> ResourceTable::find(ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  // An absent id gives void with a null pointer, which get reads as missing.
  if (it == entries_.end()) return {typeid(void), nullptr};
  return it->second;
}

std::shared_ptr<void> ResourceTable::take(ResourceId id) {
  std::shared_ptr<void> out;
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return out;
  // The pointer is moved out before erasing, so the table's hold passes to the caller.
  out = std::move(it->second.second);
  entries_.erase(it);
  return out;
}

ResourceTable& resources(const AppHandle& app) { return app.core().resources; }

}  // namespace shell
