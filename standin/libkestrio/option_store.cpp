#include "libkestrio/option_store.h"

#include <mutex>

namespace kestrio::standin {

namespace {

struct Stores {
  std::mutex mutex;
  std::map<OptionStore, std::map<std::string, std::string>> maps;
};

Stores& stores() {
  static Stores* all = new Stores;
  return *all;
}

std::string slot(const std::string& key, const std::string& peer) {
  return peer.empty() ? key : peer + '\n' + key;
}

}  // namespace

std::string readOption(OptionStore store, const std::string& key, const std::string& peer) {
  std::lock_guard lock(stores().mutex);
  const auto& map = stores().maps[store];
  auto it = map.find(slot(key, peer));
  return it == map.end() ? std::string() : it->second;
}

void writeOption(OptionStore store, const std::string& key, const std::string& value, const std::string& peer) {
  std::lock_guard lock(stores().mutex);
  auto& map = stores().maps[store];
  if (value.empty()) {
    map.erase(slot(key, peer));
  } else {
    map.insert_or_assign(slot(key, peer), value);
  }
}

std::map<std::string, std::string> allOptions(OptionStore store) {
  std::lock_guard lock(stores().mutex);
  return stores().maps[store];
}

void clearOptions() {
  std::lock_guard lock(stores().mutex);
  stores().maps.clear();
}

}  // namespace kestrio::standin
