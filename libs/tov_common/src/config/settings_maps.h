#pragma once

#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace tov_common::config {

using OptionMap = std::unordered_map<std::string, std::string>;

// A process-wide map of texts behind its own reader-writer lock.
struct LockedOptionMap {
  mutable std::shared_mutex lock;
  OptionMap values;
};

// Each created on first use and kept until the process ends.
LockedOptionMap& builtin_settings();          // built-in switches, read as "Y" flags
LockedOptionMap& default_settings();          // Config2 option defaults, with the built-in entries
LockedOptionMap& override_settings();         // Config2 options forced by configuration
LockedOptionMap& preset_settings();           // preset texts ("password", "salt", ...)
LockedOptionMap& local_default_settings();    // LocalSettings defaults, "lang" = "it"
LockedOptionMap& local_override_settings();   // LocalSettings options forced by configuration
LockedOptionMap& default_display_options();   // per-session display defaults
LockedOptionMap& override_display_options();  // per-session display overrides

// The value of key in the map under its read lock.
std::optional<std::string> find_setting(const LockedOptionMap& map, const std::string& key);
// Whether the map holds key with the value exactly "Y".
bool setting_flag(const LockedOptionMap& map, const std::string& key);

}  // namespace tov_common::config
