#pragma once
// The JSON forms of HwCodecConfig: compact for messages, pretty for the stored file.
#include <string>
#include <string_view>

#include "common/hwcodec/hwcodec_config.h"
#include "stream/result.h"

namespace grablo::common::hwcodec {

struct JsonReadError {
  std::string message;
};

// Reads the object form {"signature", "ram_encode", "ram_decode"} or the array form of up to
// three elements; entries are objects or arrays of four. The error is the reader's message.
tov_common::stream::Result<HwCodecConfig, JsonReadError> read_hwcodec_config(std::string_view text);

// No whitespace at all; mc_name is never written.
std::string hwcodec_config_to_json(const HwCodecConfig& config);
// Two spaces per level, one member or element per line, "[]" for an empty list.
std::string hwcodec_config_to_pretty_json(const HwCodecConfig& config);

}  // namespace grablo::common::hwcodec
