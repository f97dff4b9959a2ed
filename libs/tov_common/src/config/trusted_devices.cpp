/*
 * Keeps the trusted device list as sealed JSON in Config2, with a decoded copy in a cache. Reading
 * tries the cache, then opens, parses and prunes the stored text; storing prunes, seals and
 * replaces both copies under Config2's write lock. Removal reads, filters and stores again.
 */
#include "config/trusted_devices.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "config/config2.h"
#include "config/log.h"
#include "config/sealed_value.h"
#include "config/trusted_devices_cache_entries.h"

namespace tov_common::config {

std::int64_t now_ms() {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 gives 0.
  return std::max<std::int64_t>(since_epoch.count(), 0);
}

std::vector<TrustedDevice> prune_expired(std::vector<TrustedDevice> devices, std::int64_t now) {
  std::erase_if(devices, [now](const TrustedDevice& device) {
    // Compared without overflow: time + lifetime < now.
    return device.time < now - kTrustLifetimeMs;
  });
  return devices;
}

void store_trusted_devices(std::vector<TrustedDevice> devices) {
  devices = prune_expired(std::move(devices), now_ms());
  const std::string json = trusted_devices_json(devices);
  // A list over the limit is dropped before anything changes, so record and cache keep their
  // previous content.
  if (json.size() > kTrustedDevicesJsonLimit) {
    TOV_LOG(kConfigTarget, err, "Trusted devices too large: {}", json.size());
    return;
  }
  std::string sealed = encrypt_stored_value(json, kTrustedDevicesLengthLimit);
  SharedConfig2& shared = shared_config2();
  // Record and cache are replaced under one lock, so a reader holding it finds both old or both
  // new.
  std::unique_lock guard(shared.lock);
  shared.value.trusted_devices = std::move(sealed);
  write_config2(shared.value);
  replace_trusted_devices_cache(std::move(devices));
}

std::vector<TrustedDevice> read_trusted_devices() {
  if (auto cached = cached_trusted_devices()) return std::move(*cached);
  std::string stored;
  std::uint64_t generation = 0;
  {
    SharedConfig2& shared = shared_config2();
    std::shared_lock guard(shared.lock);
    stored = shared.value.trusted_devices;
    // Taken under the same lock as the text, so the generation belongs to the list decoded below.
    // The lock must end before store_trusted_devices, which takes it for writing.
    generation = trusted_devices_cache_generation();
  }
  const OpenedValue opened = decrypt_stored_value(stored, kSealedMarker);
  if (!opened.opened) return {};
  auto devices = parse_trusted_devices(opened.text).value_or(std::vector<TrustedDevice>{});
  const std::size_t count = devices.size();
  devices = prune_expired(std::move(devices), now_ms());
  // A smaller count means something expired; storing then rewrites the record and replaces the
  // cache, so only an unchanged list is filled in directly.
  if (devices.size() != count) {
    store_trusted_devices(devices);
  } else {
    fill_trusted_devices_cache(devices, generation);
  }
  return devices;
}

void remove_trusted_devices(const std::vector<Bytes>& hwids) {
  auto devices = read_trusted_devices();
  std::erase_if(devices, [&hwids](const TrustedDevice& device) {
    return std::find(hwids.begin(), hwids.end(), device.hwid) != hwids.end();
  });
  store_trusted_devices(std::move(devices));
}

std::string trusted_devices_text() { return trusted_devices_json(read_trusted_devices()); }

}  // namespace tov_common::config
