/*
 * Holds eight independent option maps, each built by its accessor on the first call and shared by
 * the whole process. The accessors return a map without locking it, so code that touches the
 * values directly must take that map's lock. find_setting does so for single lookups, and
 * setting_flag builds on it.
 */
#include "config/settings_maps.h"

#include <mutex>

namespace tov_common::config {
namespace {

// Created on first use and never destroyed, so late users at process exit still find it.
LockedOptionMap& make_map(OptionMap initial = {}) {
  auto* map = new LockedOptionMap;
  map->values = std::move(initial);
  return *map;
}

}  // namespace

LockedOptionMap& builtin_settings() {
  static LockedOptionMap& map = make_map();
  return map;
}

LockedOptionMap& default_settings() {
  static LockedOptionMap& map = make_map({
      {"custom-rendezvous-server", NORVANE_RENDEZVOUS_SERVER},
      {"relay-server", std::string(NORVANE_RENDEZVOUS_SERVER) + ":21117"},
      {"key", NORVANE_SERVER_PUBLIC_KEY},
  });
  return map;
}

LockedOptionMap& override_settings() {
  static LockedOptionMap& map = make_map();
  return map;
}

LockedOptionMap& preset_settings() {
  static LockedOptionMap& map = make_map();
  return map;
}

LockedOptionMap& local_default_settings() {
  static LockedOptionMap& map = make_map({{"lang", "it"}});
  return map;
}

LockedOptionMap& local_override_settings() {
  static LockedOptionMap& map = make_map();
  return map;
}

LockedOptionMap& default_display_options() {
  static LockedOptionMap& map = make_map();
  return map;
}

LockedOptionMap& override_display_options() {
  static LockedOptionMap& map = make_map();
  return map;
}

std::optional<std::string> find_setting(const LockedOptionMap& map, const std::string& key) {
  std::shared_lock guard(map.lock);
  const auto found = map.values.find(key);
  if (found == map.values.end()) return std::nullopt;
  // Copied before the guard is released, so the caller's text survives later changes of the map.
  return found->second;
}

bool setting_flag(const LockedOptionMap& map, const std::string& key) {
  // A missing key gives none, which compares unequal to "Y" and reads as false, as does "y".
  return find_setting(map, key) == "Y";
}

}  // namespace tov_common::config
