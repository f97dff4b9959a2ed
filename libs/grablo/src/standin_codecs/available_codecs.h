#pragma once
// Stand-in for the platform's codec probe: what hardware codecs this machine offers.
#include "common/hwcodec/hwcodec_config.h"

namespace grablo::standin_codecs {

// This machine has no hardware video encoder or decoder the product can drive, so the answer
// is the empty record: no encoders, no decoders, signature 0.
common::hwcodec::HwCodecConfig probe_available_codecs();

}  // namespace grablo::standin_codecs
