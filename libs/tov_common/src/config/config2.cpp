/*
 * Turns Config2 records into TOML and back, and keeps the process's shared copy in memory. Loading
 * gives the record as it is stored; init_shared_config2 then opens the two secrets in place.
 * Writing goes the other way: it seals them on a copy, so the caller's record stays plain.
 * shared_config2 hands out the object without taking its lock, so callers must hold that lock
 * while they use the value.
 */
#include "config/config2.h"

#include <algorithm>
#include <vector>

#include "config/record_file.h"
#include "config/sealed_value.h"
#include "config/toml_fields.h"
#include "config/toml_writer.h"

namespace tov_common::config {
namespace {

Socks5Server socks_from(const toml::table& table) {
  Socks5Server socks;
  for (const auto& [key, value] : table) {
    const std::string_view name = key.str();
    if (name == "proxy") {
      socks.proxy = text_or_empty(value);
    } else if (name == "username") {
      socks.username = text_or_empty(value);
    } else if (name == "password") {
      socks.password = text_or_empty(value);
    }
  }
  return socks;
}

// Opens a stored secret in place; true when the value found should be sealed on disk.
bool open_secret(std::string& value) {
  OpenedValue opened = decrypt_stored_value(value, kSealedMarker);
  value = std::move(opened.text);
  return opened.store_hint;
}

Config2 init_shared_config2() {
  Config2 config = load_config2();
  bool store = false;
  if (config.socks) store = open_secret(config.socks->password);
  // The call stands left of || so that it runs even when the proxy password has already asked for
  // a store; the other way round, short-circuiting would leave the PIN unopened in memory.
  store = open_secret(config.unlock_pin) || store;
  // This still runs inside the initializer of shared_config2, so nothing called from here may use
  // shared_config2; write_config2 reads the file instead.
  if (store) write_config2(config);
  return config;
}

}  // namespace

std::optional<Config2> config2_from_toml(const toml::table& table) {
  Config2 config;
  // Unknown keys are skipped, and missing keys keep the defaults of Config2.
  for (const auto& [key, value] : table) {
    const std::string_view name = key.str();
    if (name == "rendezvous_server") {
      config.rendezvous_server = text_or_empty(value);
    } else if (name == "nat_type") {
      config.nat_type = int32_or_zero(value);
    } else if (name == "serial") {
      config.serial = int32_or_zero(value);
    } else if (name == "unlock_pin") {
      config.unlock_pin = text_or_empty(value);
    } else if (name == "trusted_devices") {
      config.trusted_devices = text_or_empty(value);
    } else if (name == "socks") {
      const auto* socks = value.as_table();
      // A "socks" entry that is not a table rejects the whole record, while the other fields fall
      // back on their own.
      if (socks == nullptr) return std::nullopt;
      config.socks = socks_from(*socks);
    } else if (name == "options") {
      config.options = options_or_empty(value);
    }
  }
  return config;
}

std::string config2_to_toml(const Config2& config) {
  TomlWriter writer;
  writer.text("rendezvous_server", config.rendezvous_server);
  writer.integer("nat_type", config.nat_type);
  writer.integer("serial", config.serial);
  writer.text("unlock_pin", config.unlock_pin);
  writer.text("trusted_devices", config.trusted_devices);
  if (config.socks) {
    // Plain values must come before this point: in TOML, a key that follows a table header belongs
    // to that table.
    writer.table("socks");
    writer.text("proxy", config.socks->proxy);
    writer.text("username", config.socks->username);
    writer.text("password", config.socks->password);
  }
  writer.text_table("options", config.options);
  return writer.str();
}

SharedConfig2& shared_config2() {
  // The instance is never deleted, so it stays usable while other statics are destroyed at exit.
  static SharedConfig2* shared = [] {
    auto* instance = new SharedConfig2;
    instance->value = init_shared_config2();
    return instance;
  }();
  return *shared;
}

Config2 load_config2() { return load_record_file<Config2>("2", config2_from_toml); }

bool write_config2(const Config2& config) {
  Config2 copy = config;
  // The stored texts are passed along so that reseal_if_changed can compare each secret with its
  // predecessor; without a stored proxy the old password counts as empty.
  const Config2 file = load_config2();
  if (copy.socks) {
    copy.socks->password =
        reseal_if_changed(copy.socks->password, file.socks ? file.socks->password : std::string{});
  }
  copy.unlock_pin = reseal_if_changed(copy.unlock_pin, file.unlock_pin);
  return store_record_file<Config2>("2", copy, config2_to_toml);
}

}  // namespace tov_common::config
