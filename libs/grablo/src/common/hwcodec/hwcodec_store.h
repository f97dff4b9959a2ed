#pragma once
// The process's received hardware-codec record, kept in memory and in <app>_hwcodec.toml.
#include <optional>
#include <string>

#include "common/hwcodec/hwcodec_config.h"

namespace grablo::common::hwcodec {

inline constexpr const char* kHwcodecSuffix = "_hwcodec";

// Reads the JSON text (unreadable text gives the empty record), writes the file, then keeps
// the record and sets the received flag, whether or not the file was written.
void store_hwcodec_config(const std::string& json_text);

// None until the first store of this process; the file is never read back.
std::optional<HwCodecConfig> hwcodec_config_snapshot();

bool hwcodec_config_received();

}  // namespace grablo::common::hwcodec
