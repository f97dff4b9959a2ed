#include "libkestrio/option_store.h"

#include <array>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "config/local_settings.h"
#include "config/local_settings_options.h"
#include "config/options.h"
#include "config/password.h"
#include "config/record_exchange.h"
#include "config/record_file.h"
#include "config/toml_fields.h"
#include "config/toml_writer.h"
#include "libkestrio/record_writer.h"

namespace kestrio::standin {

namespace config = tov_common::config;

namespace {

// (peer, key) to value; the peer is empty in the stores not kept per peer.
using Slot = std::pair<std::string, std::string>;
using StoreMaps = std::map<OptionStore, std::map<Slot, std::string>>;

// The stores kept in the core's own record file, as the core keeps them across a restart, with
// their table names there; the device facts are handed over again at every start.
constexpr const char* kOptionsFileSuffix = "_peer_options";
constexpr std::array<std::pair<OptionStore, const char*>, 4> kKeptStores = {{
    {OptionStore::Peer, "peer"},
    {OptionStore::PeerUi, "peer_ui"},
    {OptionStore::UserDefault, "user_default"},
    {OptionStore::RecentPeers, "recent"},
}};

// The per-user settings' record.
constexpr const char* kLocalSettingsRecord = "_local";

bool keptInFile(OptionStore store) {
  for (const auto& [kept, name] : kKeptStores) {
    if (kept == store) return true;
  }
  return false;
}

bool keyedByPeer(OptionStore store) { return store == OptionStore::Peer || store == OptionStore::PeerUi; }

// [peer."<id>"] and [peer_ui."<id>"] hold each peer's options, [user_default] the defaults.
std::optional<StoreMaps> storesFromToml(const toml::table& file) {
  StoreMaps stores;
  for (const auto& [store, name] : kKeptStores) {
    const toml::table* section = file[name].as_table();
    if (!section) continue;
    auto& map = stores[store];
    if (!keyedByPeer(store)) {
      for (const auto& [key, value] : config::options_or_empty(*section)) map.emplace(Slot{"", key}, value);
      continue;
    }
    for (const auto& [peer, options] : *section) {
      for (const auto& [key, value] : config::options_or_empty(options)) map.emplace(Slot{peer.str(), key}, value);
    }
  }
  return stores;
}

// Sorted by store, peer and key, so unchanged options give the same text.
std::string storesToToml(const StoreMaps& stores) {
  std::string text;
  std::string table;
  auto startTable = [&](const std::string& header) {
    if (header == table) return;
    table = header;
    text += (text.empty() ? "[" : "\n[") + header + "]\n";
  };
  for (const auto& [store, name] : kKeptStores) {
    auto found = stores.find(store);
    if (found == stores.end()) continue;
    for (const auto& [at, value] : found->second) {
      const auto& [peer, key] = at;
      startTable(keyedByPeer(store) ? std::string(name) + "." + config::toml_key(peer) : std::string(name));
      text += config::toml_key(key) + " = " + config::toml_string(value) + "\n";
    }
  }
  return text;
}

// The options held in memory; the kept stores are read from their file at first use after start
// or after clearMemoryOptions, and written back whole at every change, on the writer thread.
struct MemoryStores {
  std::mutex mutex;
  StoreMaps maps;
  bool loaded = false;

  StoreMaps& loadedMaps() {
    if (!loaded) {
      maps = config::load_record_file<StoreMaps>(kOptionsFileSuffix, storesFromToml);
      loaded = true;
    }
    return maps;
  }
};

MemoryStores& memory() {
  static MemoryStores* stores = new MemoryStores;
  return *stores;
}

// Writes the kept stores as they are when the writer comes to them.
void storeMapsLater() {
  writeRecordLater(kOptionsFileSuffix, [] {
    StoreMaps maps;
    {
      std::lock_guard lock(memory().mutex);
      if (!memory().loaded) return;
      maps = memory().maps;
    }
    config::store_record_file<StoreMaps>(kOptionsFileSuffix, maps, storesToToml);
  });
}

std::optional<std::string> findMemory(OptionStore store, const Slot& key) {
  std::lock_guard lock(memory().mutex);
  const auto& map = memory().loadedMaps()[store];
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// A peer's option written as the empty text stays set: the session reads it back as such, not as unset.
bool keepsEmptyValues(OptionStore store) { return store == OptionStore::Peer; }

void writeMemory(OptionStore store, const Slot& key, const std::string& value) {
  std::lock_guard lock(memory().mutex);
  StoreMaps& maps = memory().loadedMaps();
  auto& map = maps[store];
  auto it = map.find(key);
  const bool removes = value.empty() && !keepsEmptyValues(store);
  if (removes ? it == map.end() : it != map.end() && it->second == value) return;
  if (removes) {
    map.erase(it);
  } else {
    map.insert_or_assign(key, value);
  }
  if (keptInFile(store)) storeMapsLater();
}

// Writes the per-user settings as they are when the writer comes to them; every write of them goes this way, so
// none lands after a newer one.
void storeLocalSettingsLater() {
  writeRecordLater(kLocalSettingsRecord, [] {
    config::LocalSettings settings;
    {
      auto& shared = config::shared_local_settings();
      std::shared_lock lock(shared.lock);
      settings = shared.value;
    }
    config::write_local_settings(settings);
  });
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
  storeLocalSettingsLater();
}

void writeLocalOption(const std::string& key, const std::string& value) {
  auto& shared = config::shared_local_settings();
  std::unique_lock lock(shared.lock);
  if (config::change_local_option(shared.value, key, value)) storeLocalSettingsLater();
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
      return findMemory(store, {peer, key}).value_or("");
  }
}

std::optional<std::string> findPeerOption(const std::string& key, const std::string& peer) {
  return findMemory(OptionStore::Peer, {peer, key});
}

void writeOption(OptionStore store, const std::string& key, const std::string& value, const std::string& peer) {
  switch (store) {
    case OptionStore::Global:
      return config::store_option(key, value);
    case OptionStore::Local:
      return writeLocalOption(key, value);
    case OptionStore::LocalUi:
      return changeLocalSettings([&](config::LocalSettings& settings) {
        if (value.empty()) {
          settings.ui_options.erase(key);
        } else {
          settings.ui_options.insert_or_assign(key, value);
        }
      });
    default:
      return writeMemory(store, {peer, key}, value);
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

std::string readLastRemoteId() {
  auto& shared = config::shared_local_settings();
  std::shared_lock lock(shared.lock);
  return shared.value.remote_id;
}

void writeLastRemoteId(const std::string& id) {
  changeLocalSettings([&](config::LocalSettings& settings) { settings.remote_id = id; });
}

void clearStoredRecords() {
  config::update_permanent_password("");
  config::set_config2({});
  changeLocalSettings([](config::LocalSettings& settings) { settings = {}; });
  std::lock_guard lock(memory().mutex);
  memory().maps.clear();
  memory().loaded = true;
  storeMapsLater();
}

void clearMemoryOptions() {
  // The files keep what was asked for before.
  waitForRecordWrites();
  std::lock_guard lock(memory().mutex);
  memory().maps.clear();
  memory().loaded = false;
}

}  // namespace kestrio::standin
