#pragma once

#include "config/config.h"
#include "config/config2.h"

namespace tov_common::config {

// Copies of the whole records, taken under their read locks.
Config get_config();
Config2 get_config2();

// Store and then replace the whole record when any field differs; true when it changed. A
// record that cannot be stored is left as it was.
// set_config also empties a cached key pair that no longer matches.
bool set_config(Config config);
// set_config2 also marks the trusted-device cache not loaded when trusted_devices changed.
bool set_config2(Config2 config);

}  // namespace tov_common::config
