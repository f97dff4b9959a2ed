/*
 * Holds one process-wide copy of the trusted-device list behind a reader-writer lock, so lookups
 * run side by side while changes exclude everyone. A reader that misses notes the generation,
 * parses the stored text, then offers its result with that number. Invalidation and replacement
 * both advance the generation, so a slow reader cannot put an outdated list over a newer state.
 */
#include "config/trusted_devices_cache_entries.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace tov_common::config {
namespace {

struct TrustedDevicesCache {
  std::shared_mutex lock;
  std::vector<TrustedDevice> devices;
  bool loaded = false;
  std::uint64_t generation = 0;
};

TrustedDevicesCache& trusted_devices_cache() {
  static auto* cache = new TrustedDevicesCache;
  return *cache;
}

}  // namespace

void invalidate_trusted_devices_cache() {
  auto& cache = trusted_devices_cache();
  std::unique_lock guard(cache.lock);
  cache.devices.clear();
  cache.loaded = false;
  ++cache.generation;
}

std::optional<std::vector<TrustedDevice>> cached_trusted_devices() {
  auto& cache = trusted_devices_cache();
  std::shared_lock guard(cache.lock);
  if (!cache.loaded) return std::nullopt;
  return cache.devices;
}

std::uint64_t trusted_devices_cache_generation() {
  auto& cache = trusted_devices_cache();
  std::shared_lock guard(cache.lock);
  return cache.generation;
}

void replace_trusted_devices_cache(std::vector<TrustedDevice> devices) {
  auto& cache = trusted_devices_cache();
  std::unique_lock guard(cache.lock);
  cache.devices = std::move(devices);
  cache.loaded = true;
  ++cache.generation;
}

void fill_trusted_devices_cache(std::vector<TrustedDevice> devices, std::uint64_t generation) {
  auto& cache = trusted_devices_cache();
  std::unique_lock guard(cache.lock);
  // If the reader saw generation 4 and a store has since made it 5, its list is dropped and the
  // stored one stays.
  if (cache.generation != generation) return;
  cache.devices = std::move(devices);
  cache.loaded = true;
}

}  // namespace tov_common::config
