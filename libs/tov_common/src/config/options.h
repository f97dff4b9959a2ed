#pragma once

#include <optional>
#include <string>

#include "config/settings_maps.h"

namespace tov_common::config {

// The first map holding key gives its value: first, then middle (locked by the caller), then last.
std::optional<std::string> lookup_in_maps(const LockedOptionMap& first, const OptionMap& middle,
                                          const LockedOptionMap& last, const std::string& key);

// override_settings, then Config2's options, then default_settings; "" when none has key.
std::string lookup_option(const std::string& key);

// False when the override map holds key or the default map holds key with exactly value.
bool is_option_storable(const LockedOptionMap& override_map, const std::string& key,
                        const LockedOptionMap& default_map, const std::string& value);

// Sets or removes one stored option; stores Config2 only when it changed.
void store_option(const std::string& key, const std::string& value);

// default_settings, with the stored options and then override_settings on top.
OptionMap get_options();

// Replaces the stored options with the storable entries; stores Config2 only when they changed.
void set_options(OptionMap options);

}  // namespace tov_common::config
