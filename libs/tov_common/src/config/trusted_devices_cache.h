#pragma once

namespace tov_common::config {

// Marks the cached trusted-device list not loaded, so the next read opens Config2's text again.
// Takes the cache's write lock; callers may hold the Config2 lock.
void invalidate_trusted_devices_cache();

}  // namespace tov_common::config
