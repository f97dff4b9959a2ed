/*
 * Holds at most one member inside a schema-driven Message and converts the whole to and from
 * bytes. The setter checks the member's schema before storing it, and the getters find it again
 * through the field number the message keeps as its choice. Encoding takes two passes over the
 * same envelope, first sizes and then bytes.
 */
#include "protos/rendezvous_envelope.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "protos/rendezvous_messages.h"

namespace tov_common::protos {

RendezvousEnvelope::RendezvousEnvelope() : message_(rendezvous_envelope_schema()) {}

const Message* RendezvousEnvelope::member() const {
  const std::uint32_t field = member_field();
  return field == 0 ? nullptr : message_.message(field);
}

void RendezvousEnvelope::set_member(std::uint32_t field_number, Message member) {
  // Schemas are compared by address, which works because each one is a single static object. A
  // number outside 6 to 28 gives a null schema, matches nothing and throws as well.
  if (envelope_member_schema(field_number) != &member.schema()) {
    throw std::invalid_argument("envelope member " + std::to_string(field_number) +
                                " cannot hold " + std::string(member.schema().name));
  }
  message_.set_message(field_number, std::move(member));
}

std::optional<Message> RendezvousEnvelope::take_member() {
  const std::uint32_t field = member_field();
  if (field == 0) return std::nullopt;
  return message_.take_message(field);
}

stream::Result<std::vector<std::uint8_t>, std::string> write_rendezvous_envelope(
    RendezvousEnvelope& envelope) {
  const std::size_t size = envelope.message().compute_size();
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::string("message too large to encode: ") + std::to_string(size) + " bytes";
  }
  // The writer has no bound of its own, so the buffer takes the size just computed and the
  // envelope must not change before write.
  std::vector<std::uint8_t> bytes(size);
  WireWriter writer(bytes.data());
  envelope.message().write(writer);
  return bytes;
}

stream::Result<RendezvousEnvelope, std::string> read_rendezvous_envelope(std::string_view bytes) {
  RendezvousEnvelope envelope;
  WireReader reader(bytes);
  if (!envelope.message().merge(reader)) {
    return std::string("invalid rendezvous message");
  }
  return envelope;
}

}  // namespace tov_common::protos
