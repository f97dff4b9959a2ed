#pragma once

#include <cstdint>

#include "protos/proto_message.h"

namespace tov_common::protos {

// The message types nested in the rendezvous envelope.
const MessageSchema& single_int64_schema();
const MessageSchema& single_string_schema();
const MessageSchema& string_pair_schema();
const MessageSchema& rendezvous_server_list_schema();
const MessageSchema& nat_probe_schema();
const MessageSchema& nat_probe_answer_schema();

// The envelope: fields 6 to 28 form one choice of member messages.
const MessageSchema& rendezvous_envelope_schema();
// The schema of envelope member field_number; none outside 6 to 28.
const MessageSchema* envelope_member_schema(std::uint32_t field_number);

// Envelope member field numbers that the system reads or writes.
inline constexpr std::uint32_t kFirstMemberField = 6;
inline constexpr std::uint32_t kLastMemberField = 28;
inline constexpr std::uint32_t kServerListMember = 14;
inline constexpr std::uint32_t kNatProbeMember = 20;
inline constexpr std::uint32_t kNatProbeAnswerMember = 21;
inline constexpr std::uint32_t kSkippedMember = 25;

namespace server_list_field {
inline constexpr std::uint32_t kSerial = 1;   // int32
inline constexpr std::uint32_t kServers = 2;  // repeated string
}  // namespace server_list_field

namespace nat_probe_field {
inline constexpr std::uint32_t kSerial = 1;  // int32
}  // namespace nat_probe_field

namespace nat_probe_answer_field {
inline constexpr std::uint32_t kPort = 1;        // int32
inline constexpr std::uint32_t kServerList = 2;  // RendezvousServerList
}  // namespace nat_probe_answer_field

Message make_nat_probe(std::int32_t serial);

}  // namespace tov_common::protos
