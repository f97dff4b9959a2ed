#pragma once

#include <optional>
#include <string>

#include "config/config2.h"
#include "config/settings_maps.h"

namespace tov_common::config {

// The proxy a map's "proxy-url", "proxy-username" and "proxy-password" describe; none
// without "proxy-url".
std::optional<Socks5Server> socks_from_options(const OptionMap& options);

// Whether default_settings holds key with exactly value.
bool is_default_option_value(const std::string& key, const std::string& value);

// The proxy in force: the override options, else Config2's socks, else the default options.
std::optional<Socks5Server> get_socks();

// Stores the user's proxy choice (none clears it), unless an override proxy is in force or
// the choice equals the default options; stores Config2 only when it changed.
void set_socks(std::optional<Socks5Server> socks);

}  // namespace tov_common::config
