#pragma once

// Objects that pages hold by number (menus, images, open stores), one table per
// application. Any thread may use it; what a resource holds decides on which
// thread it may be released (menus: the main thread).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>

namespace shell {

class AppHandle;

using ResourceId = std::uint32_t;  // fits a JavaScript number

class ResourceTable {
 public:
  template <class T>
  ResourceId add(std::shared_ptr<T> value) {
    return add_any(typeid(T), std::move(value));
  }
  // The resource `id` if it is there and of type T, else null.
  template <class T>
  std::shared_ptr<T> get(ResourceId id) const {
    auto [type, value] = find(id);
    if (!value || type != typeid(T)) return nullptr;
    return std::static_pointer_cast<T>(value);
  }
  // Takes `id` out of the table and hands back what it held; null if absent.
  std::shared_ptr<void> take(ResourceId id);

 private:
  ResourceId add_any(std::type_index type, std::shared_ptr<void> value);
  std::pair<std::type_index, std::shared_ptr<void>> find(ResourceId id) const;

  mutable std::mutex mutex_;
  ResourceId next_ = 1;
  std::map<ResourceId, std::pair<std::type_index, std::shared_ptr<void>>> entries_;
};

// The running application's table.
ResourceTable& resources(const AppHandle& app);

}  // namespace shell
