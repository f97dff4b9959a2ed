#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "config/base64.h"

namespace tov_common::config {

// The device's Ed25519 key pair: secret key (64 bytes), public key (32 bytes).
using KeyPair = std::pair<Bytes, Bytes>;

// Identity record, stored in <app>.toml.
struct Config {
  std::string id;      // plain in memory, never written
  std::string enc_id;  // the id sealed, the file's only copy
  std::string password;
  std::string salt;
  KeyPair key_pair;
  bool key_confirmed = false;
  std::map<std::string, bool> keys_confirmed;

  friend bool operator==(const Config&, const Config&) = default;
};

// The process's one Config, loaded by load_config on first use.
struct SharedConfig {
  std::shared_mutex lock;
  Config value;
};
SharedConfig& shared_config();

// The tolerant reader and the fixed-order writer of <app>.toml ("id" is never written).
std::optional<Config> config_from_toml(const toml::table& table);
std::string config_to_toml(const Config& config);

// Reads <app>.toml; defaults on any failure.
Config read_config_file();
// Validates the password storage and recovers, migrates or regenerates the id; may store.
Config load_config();
// Seals the id and a plain password of a copy and stores it; true when stored
// (failures are logged).
bool write_config(const Config& config);

}  // namespace tov_common::config
