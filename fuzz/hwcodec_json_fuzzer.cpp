// The hardware-codec JSON reader: it never crashes, and a record it reads is read back the same
// from both written forms.
#include "common/hwcodec/hwcodec_json.h"
#include "fuzz_target.h"

namespace norvane_fuzz {

namespace hwcodec = grablo::common::hwcodec;

Verdict run_one_input(std::span<const std::uint8_t> input) {
  const auto record = hwcodec::read_hwcodec_config(as_text(input));
  if (!record) return Verdict::Refused;
  for (const auto& written :
       {hwcodec::hwcodec_config_to_json(*record), hwcodec::hwcodec_config_to_pretty_json(*record)}) {
    const auto again = hwcodec::read_hwcodec_config(written);
    require(again.has_value(), "a written record reads");
    require(*again == *record, "a written record reads back the same");
  }
  return Verdict::Read;
}

}  // namespace norvane_fuzz
