/*
 * Answers the codec probe with a value-initialized record, without querying the system.
 */
#include "standin_codecs/available_codecs.h"

namespace grablo::standin_codecs {

common::hwcodec::HwCodecConfig probe_available_codecs() { return {}; }

}  // namespace grablo::standin_codecs
