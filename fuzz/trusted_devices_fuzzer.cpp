// The trusted-device list reader: it never crashes, and a list it reads is read back the same
// from the JSON it is written as.
#include "config/trusted_devices_json.h"
#include "fuzz_target.h"

namespace norvane_fuzz {

namespace config = tov_common::config;

Verdict run_one_input(std::span<const std::uint8_t> input) {
  const auto devices = config::parse_trusted_devices(as_text(input));
  if (!devices) return Verdict::Refused;
  const auto again = config::parse_trusted_devices(config::trusted_devices_json(*devices));
  require(again.has_value(), "a written list reads");
  require(*again == *devices, "a written list reads back the same");
  return Verdict::Read;
}

}  // namespace norvane_fuzz
