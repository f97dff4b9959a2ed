// The HTTP CONNECT (and HTTPS proxy) response parser: it never crashes, a read header has a
// status, and a header it accepts holds no control character but tab and line ends.
#include <algorithm>

#include "fuzz_target.h"
#include "proxy/http_response.h"

namespace norvane_fuzz {

Verdict run_one_input(std::span<const std::uint8_t> input) {
  const auto parsed = tov_common::proxy::parse_http_response(as_text(input));
  require(!(parsed.status && parsed.error), "a response has a status or an error, not both");
  if (!parsed.status) return Verdict::Refused;
  require(*parsed.status <= 999, "the status has three digits");
  const bool clean = std::none_of(input.begin(), input.end(), [](std::uint8_t byte) {
    return (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7f;
  });
  require(clean, "an accepted header holds no control character");
  return Verdict::Read;
}

}  // namespace norvane_fuzz
