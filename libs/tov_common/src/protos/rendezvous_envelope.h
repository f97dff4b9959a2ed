#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protos/proto_message.h"
#include "stream/result.h"

namespace tov_common::protos {

// The rendezvous server's message: at most one member message (fields 6 to 28).
class RendezvousEnvelope {
 public:
  RendezvousEnvelope();

  // Field number of the member; 0 when there is none.
  std::uint32_t member_field() const { return message_.choice(); }
  const Message* member() const;
  // Replaces the member; the message must be of the schema of field_number.
  void set_member(std::uint32_t field_number, Message member);
  std::optional<Message> take_member();

  Message& message() { return message_; }
  const Message& message() const { return message_; }

 private:
  Message message_;
};

// The wire encoding in a buffer of exactly its length; fails only past 2 GiB.
stream::Result<std::vector<std::uint8_t>, std::string> write_rendezvous_envelope(
    RendezvousEnvelope& envelope);

// Decodes the whole payload of one frame.
stream::Result<RendezvousEnvelope, std::string> read_rendezvous_envelope(std::string_view bytes);

}  // namespace tov_common::protos
