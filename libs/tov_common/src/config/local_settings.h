#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "config/settings_maps.h"

namespace tov_common::config {

// Per-user settings, stored in <app>_local.toml.
struct LocalSettings {
  std::string remote_id;       // the peer last connected to
  std::string kb_layout_type;  // "ISO", "Not ISO" or empty
  std::array<std::int32_t, 4> size{};
  std::vector<std::string> fav;
  OptionMap options;
  OptionMap ui_options;

  friend bool operator==(const LocalSettings&, const LocalSettings&) = default;
};

// The process's one LocalSettings, loaded by load_local_settings on first use.
struct SharedLocalSettings {
  std::shared_mutex lock;
  LocalSettings value;
};
SharedLocalSettings& shared_local_settings();

// The field-by-field tolerant reader and the fixed-order writer of <app>_local.toml.
std::optional<LocalSettings> local_settings_from_toml(const toml::table& table);
std::string local_settings_to_toml(const LocalSettings& settings);

// <app>_local.toml, or the defaults (failures other than a missing file are logged).
LocalSettings load_local_settings();
// Replaces <app>_local.toml with the record; failures are only logged.
void write_local_settings(const LocalSettings& settings);

}  // namespace tov_common::config
