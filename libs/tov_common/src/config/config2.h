#pragma once

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>

#include <toml++/toml.h>

#include "config/settings_maps.h"

namespace tov_common::config {

// Proxy settings; an empty proxy means none. The password is plain in memory, sealed on disk.
struct Socks5Server {
  std::string proxy;
  std::string username;
  std::string password;

  friend bool operator==(const Socks5Server&, const Socks5Server&) = default;
};

// Server and option record, stored in <app>2.toml.
struct Config2 {
  std::string rendezvous_server;
  std::int32_t nat_type = 0;  // 0 unknown, 1 asymmetric, 2 symmetric
  std::int32_t serial = 0;
  std::string unlock_pin;       // plain in memory, sealed on disk
  std::string trusted_devices;  // sealed JSON, kept as it is
  std::optional<Socks5Server> socks;
  OptionMap options;

  friend bool operator==(const Config2&, const Config2&) = default;
};

// The process's one Config2, created by init_shared_config2 on first use.
struct SharedConfig2 {
  std::shared_mutex lock;
  Config2 value;
};
SharedConfig2& shared_config2();

// The tolerant reader and the fixed-order writer of <app>2.toml.
std::optional<Config2> config2_from_toml(const toml::table& table);
std::string config2_to_toml(const Config2& config);

// <app>2.toml as stored (sealed texts not opened); defaults on any failure.
Config2 load_config2();
// Seals the proxy password and unlock PIN of a copy and stores it; true when stored
// (failures are logged).
bool write_config2(const Config2& config);

}  // namespace tov_common::config
