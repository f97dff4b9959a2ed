#pragma once
// A window-wide registry of instances by type and optional tag.
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

namespace engine {

class InstanceRegistry {
 public:
  template <typename T>
  std::shared_ptr<T> put(std::shared_ptr<T> instance, const std::string& tag = {}, bool permanent = false) {
    entries_[{typeid(T), tag}] = Entry{instance, permanent};
    return instance;
  }

  // Null when nothing of that type and tag is registered.
  template <typename T>
  std::shared_ptr<T> find(const std::string& tag = {}) const {
    auto it = entries_.find({typeid(T), tag});
    return it == entries_.end() ? nullptr : std::static_pointer_cast<T>(it->second.instance);
  }

  template <typename T>
  bool isRegistered(const std::string& tag = {}) const {
    return entries_.count({typeid(T), tag}) > 0;
  }

  // A permanent entry stays unless force is set; answers whether it was removed.
  template <typename T>
  bool remove(const std::string& tag = {}, bool force = false) {
    auto it = entries_.find({typeid(T), tag});
    if (it == entries_.end() || (it->second.permanent && !force)) return false;
    entries_.erase(it);
    return true;
  }

 private:
  struct Entry {
    std::shared_ptr<void> instance;
    bool permanent = false;
  };
  std::map<std::pair<std::type_index, std::string>, Entry> entries_;
};

}  // namespace engine
