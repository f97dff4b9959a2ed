#include "libkestrio/option_store.h"

#include <mutex>
#include <shared_mutex>

#include "config/local_settings.h"
#include "config/local_settings_options.h"
#include "config/options.h"

namespace kestrio::standin {

namespace config = tov_common::config;

namespace {

struct MemoryStores {
  std::mutex mutex;
  std::map<OptionStore, std::map<std::string, std::string>> maps;
};

MemoryStores& memory() {
  static MemoryStores* stores = new MemoryStores;
  return *stores;
}

std::string slot(const std::string& key, const std::string& peer) {
  return peer.empty() ? key : peer + '\n' + key;
}

std::string readMemory(OptionStore store, const std::string& key) {
  std::lock_guard lock(memory().mutex);
  const auto& map = memory().maps[store];
  auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

void writeMemory(OptionStore store, const std::string& key, const std::string& value) {
  std::lock_guard lock(memory().mutex);
  auto& map = memory().maps[store];
  if (value.empty()) {
    map.erase(key);
  } else {
    map.insert_or_assign(key, value);
  }
}

// Changes the per-user settings and writes them back when they changed.
template <typename Change>
void changeLocalSettings(Change change) {
  auto& shared = config::shared_local_settings();
  std::unique_lock lock(shared.lock);
  config::LocalSettings changed = shared.value;
  change(changed);
  if (changed == shared.value) return;
  shared.value = std::move(changed);
  config::write_local_settings(shared.value);
}

}  // namespace

std::string readOption(OptionStore store, const std::string& key, const std::string& peer) {
  switch (store) {
    case OptionStore::Global:
      return config::lookup_option(key);
    case OptionStore::Local:
      return config::get_local_option(key);
    case OptionStore::LocalUi: {
      auto& shared = config::shared_local_settings();
      std::shared_lock lock(shared.lock);
      auto it = shared.value.ui_options.find(key);
      return it == shared.value.ui_options.end() ? std::string() : it->second;
    }
    default:
      return readMemory(store, slot(key, peer));
  }
}

void writeOption(OptionStore store, const std::string& key, const std::string& value, const std::string& peer) {
  switch (store) {
    case OptionStore::Global:
      return config::store_option(key, value);
    case OptionStore::Local:
      return config::set_local_option(key, value);
    case OptionStore::LocalUi:
      return changeLocalSettings([&](config::LocalSettings& settings) {
        if (value.empty()) {
          settings.ui_options.erase(key);
        } else {
          settings.ui_options.insert_or_assign(key, value);
        }
      });
    default:
      return writeMemory(store, slot(key, peer), value);
  }
}

std::map<std::string, std::string> globalOptions() {
  const config::OptionMap options = config::get_options();
  return {options.begin(), options.end()};
}

std::string readKeyboardLayoutType() {
  auto& shared = config::shared_local_settings();
  std::shared_lock lock(shared.lock);
  return shared.value.kb_layout_type;
}

void writeKeyboardLayoutType(const std::string& type) {
  changeLocalSettings([&](config::LocalSettings& settings) { settings.kb_layout_type = type; });
}

void clearMemoryOptions() {
  std::lock_guard lock(memory().mutex);
  memory().maps.clear();
}

}  // namespace kestrio::standin
