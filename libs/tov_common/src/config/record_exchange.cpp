/*
 * Hands out and replaces the Config and Config2 records as a whole. The setters compare, write to
 * disk and then swap the record in memory under one exclusive lock, so readers see either the old
 * or the new record. A false result means either that nothing differed or that storing failed.
 */
#include "config/record_exchange.h"

#include <mutex>

#include "config/key_pair.h"
#include "config/trusted_devices_cache.h"

namespace tov_common::config {

Config get_config() {
  SharedConfig& shared = shared_config();
  std::shared_lock guard(shared.lock);
  return shared.value;
}

Config2 get_config2() {
  SharedConfig2& shared = shared_config2();
  std::shared_lock guard(shared.lock);
  return shared.value;
}

bool set_config(Config config) {
  KeyPair key_pair;
  {
    SharedConfig& shared = shared_config();
    std::unique_lock guard(shared.lock);
    if (config == shared.value) return false;
    // The record served changes only once it is stored.
    if (!write_config(config)) return false;
    shared.value = std::move(config);
    // Copied out so that the cache check below can run after the Config lock is released.
    key_pair = shared.value.key_pair;
  }
  invalidate_key_pair_cache_if_changed(key_pair);
  return true;
}

bool set_config2(Config2 config) {
  SharedConfig2& shared = shared_config2();
  std::unique_lock guard(shared.lock);
  if (config == shared.value) return false;
  // Must be worked out before the move below overwrites the old list.
  const bool trusted_devices_changed = config.trusted_devices != shared.value.trusted_devices;
  if (!write_config2(config)) return false;
  shared.value = std::move(config);
  if (trusted_devices_changed) invalidate_trusted_devices_cache();
  return true;
}

}  // namespace tov_common::config
