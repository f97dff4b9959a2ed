// The rendezvous message decoder, envelope and members: decoding never crashes, and a decoded
// message encodes to bytes that decode to the same message (the same encoding again).
#include <string_view>

#include "fuzz_target.h"
#include "protos/rendezvous_envelope.h"

namespace norvane_fuzz {

namespace protos = tov_common::protos;

namespace {

std::string_view view(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

Verdict run_one_input(std::span<const std::uint8_t> input) {
  auto decoded = protos::read_rendezvous_envelope(as_text(input));
  if (!decoded) return Verdict::Refused;
  auto encoded = protos::write_rendezvous_envelope(*decoded);
  require(encoded.has_value(), "a decoded message encodes");
  require(encoded->size() <= input.size(), "the encoding is no longer than its source");
  auto again = protos::read_rendezvous_envelope(view(*encoded));
  require(again.has_value(), "the encoding of a decoded message decodes");
  require(again->member_field() == decoded->member_field(), "the member survives the round trip");
  const auto reencoded = protos::write_rendezvous_envelope(*again);
  require(reencoded.has_value() && *reencoded == *encoded, "the round trip keeps every field");
  return Verdict::Read;
}

}  // namespace norvane_fuzz
