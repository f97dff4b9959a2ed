#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/trusted_devices_json.h"

namespace tov_common::config {

// How long a device stays trusted: 90 days in milliseconds.
inline constexpr std::int64_t kTrustLifetimeMs = 7776000000;
// JSON larger than this is not stored.
inline constexpr std::size_t kTrustedDevicesJsonLimit = 1048576;

// Wall-clock milliseconds since the Unix epoch, 0 before it.
std::int64_t now_ms();

// Drops the devices trusted more than kTrustLifetimeMs before now; keeps the order.
std::vector<TrustedDevice> prune_expired(std::vector<TrustedDevice> devices, std::int64_t now);

// The trusted devices of Config2 (cached); a read that prunes stores the pruned list.
std::vector<TrustedDevice> read_trusted_devices();

// Prunes, seals and stores the list in Config2 and the cache; a list whose JSON exceeds
// 1048576 bytes is refused with an error log. An empty list clears the devices.
void store_trusted_devices(std::vector<TrustedDevice> devices);

// Stores the list without the devices of these hardware ids.
void remove_trusted_devices(const std::vector<Bytes>& hwids);

// The JSON of read_trusted_devices, unsealed.
std::string trusted_devices_text();

}  // namespace tov_common::config
