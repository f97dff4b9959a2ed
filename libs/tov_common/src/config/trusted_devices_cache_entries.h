#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "config/trusted_devices_cache.h"
#include "config/trusted_devices_json.h"

namespace tov_common::config {

// The cached list when loaded.
std::optional<std::vector<TrustedDevice>> cached_trusted_devices();

// Counts every change of the cache; read it under the Config2 lock together with the text.
std::uint64_t trusted_devices_cache_generation();

// Caches a list just stored; callers hold the Config2 write lock.
void replace_trusted_devices_cache(std::vector<TrustedDevice> devices);

// Caches a list read from the text seen at generation, unless the cache changed since.
void fill_trusted_devices_cache(std::vector<TrustedDevice> devices, std::uint64_t generation);

}  // namespace tov_common::config
