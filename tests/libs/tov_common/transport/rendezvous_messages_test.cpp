#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protos/rendezvous_envelope.h"
#include "protos/rendezvous_messages.h"

namespace tov_common::protos {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string as_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes encode(RendezvousEnvelope& envelope) {
  auto bytes = write_rendezvous_envelope(envelope);
  EXPECT_TRUE(bytes.has_value());
  return bytes ? bytes.value() : Bytes{};
}

Bytes encode_member(std::uint32_t field, Message member) {
  RendezvousEnvelope envelope;
  envelope.set_member(field, std::move(member));
  return encode(envelope);
}

// Encodes a lone message the way its enclosing message would write its fields.
Bytes encode_message(Message& message) {
  Bytes bytes(message.compute_size());
  WireWriter writer(bytes.data());
  message.write(writer);
  return bytes;
}

std::optional<Message> decode_message(const MessageSchema& schema, const Bytes& bytes) {
  Message message(schema);
  const std::string text = as_text(bytes);  // the reader keeps a view of it
  WireReader reader(text);
  if (!message.merge(reader)) return std::nullopt;
  return message;
}

RendezvousEnvelope decode(const Bytes& bytes) {
  auto envelope = read_rendezvous_envelope(as_text(bytes));
  EXPECT_TRUE(envelope.has_value());
  return envelope ? std::move(envelope).value() : RendezvousEnvelope{};
}

const Bytes kMinusOne = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01};

Bytes concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(RendezvousEnvelope, EmptyEnvelopeAndEmptyInput) {
  RendezvousEnvelope envelope;
  EXPECT_TRUE(encode(envelope).empty());
  EXPECT_EQ(decode({}).member_field(), 0u);
}

TEST(RendezvousEnvelope, NatProbeEncodings) {
  EXPECT_EQ(encode_member(kNatProbeMember, make_nat_probe(0)), (Bytes{0xa2, 0x01, 0x00}));
  EXPECT_EQ(encode_member(kNatProbeMember, make_nat_probe(5)),
            (Bytes{0xa2, 0x01, 0x02, 0x08, 0x05}));
  auto decoded = decode({0xa2, 0x01, 0x02, 0x08, 0x05});
  ASSERT_EQ(decoded.member_field(), kNatProbeMember);
  EXPECT_EQ(decoded.member()->int32(nat_probe_field::kSerial), 5);
}

TEST(RendezvousEnvelope, MemberTagLengths) {
  struct Case {
    std::uint32_t field;
    Bytes tag;
  };
  for (const Case& c : {Case{6, {0x32}}, Case{15, {0x7a}}, Case{16, {0x82, 0x01}},
                        Case{28, {0xe2, 0x01}}}) {
    Bytes bytes = encode_member(c.field, Message(*envelope_member_schema(c.field)));
    EXPECT_EQ(bytes, concat(c.tag, {0x00})) << c.field;
    EXPECT_EQ(decode(bytes).member_field(), c.field);
  }
  Message member7(*envelope_member_schema(7));
  member7.set_bool(2, false);
  EXPECT_EQ(encode_member(7, std::move(member7)), (Bytes{0x3a, 0x00}));
}

TEST(RendezvousEnvelope, LaterMemberReplacesEarlier) {
  // member 21 with port 7, then member 20
  auto other = decode({0xaa, 0x01, 0x02, 0x08, 0x07, 0xa2, 0x01, 0x00});
  EXPECT_EQ(other.member_field(), kNatProbeMember);

  // member 21 with port 7, then member 21 with only an empty server list
  auto same = decode({0xaa, 0x01, 0x02, 0x08, 0x07, 0xaa, 0x01, 0x02, 0x12, 0x00});
  ASSERT_EQ(same.member_field(), kNatProbeAnswerMember);
  EXPECT_EQ(same.member()->int32(nat_probe_answer_field::kPort), 0);
  EXPECT_NE(same.member()->message(nat_probe_answer_field::kServerList), nullptr);
}

TEST(RendezvousEnvelope, MemberFieldWithOtherWireTypeIsKeptUndeclared) {
  const Bytes input = {0xa0, 0x01, 0x05};
  auto envelope = decode(input);
  EXPECT_EQ(envelope.member_field(), 0u);
  ASSERT_EQ(envelope.message().unknown_fields().size(), 1u);
  EXPECT_EQ(envelope.message().unknown_fields()[0].number, 20u);
  EXPECT_EQ(encode(envelope), input);
}

TEST(RendezvousEnvelope, SameTypeMembersStayDistinct) {
  const Bytes input = {0xd2, 0x01, 0x03, 0x0a, 0x01, 0x78};
  auto envelope = decode(input);
  ASSERT_EQ(envelope.member_field(), 26u);
  EXPECT_EQ(envelope.member()->text(1), "x");
  EXPECT_EQ(encode(envelope), input);
}

TEST(RendezvousEnvelope, MalformedInputsFail) {
  const std::vector<Bytes> inputs = {
      {0xa2, 0x01, 0x05, 0x08},                    // length past the end
      {0x00, 0x01},                                // field number 0
      {0x0e},                                      // wire type 6
      {0x0f},                                      // wire type 7
      {0x0c},                                      // end group outside a group
      {0x0b, 0x08, 0x01},                          // group without its end
      {0xa2, 0x01, 0x01, 0x08},                    // value past the member's length
      {0xa2, 0x01, 0x03, 0x0a, 0x08, 0x01},        // member content past its length
      {0xa2, 0x01, 0x01, 0x0b, 0x0c},              // group end past the member's bound
      {0x08, 0xff},                                // truncated varint
      {0x0b, 0x14},                                // group ended by another field's end tag
  };
  for (const auto& input : inputs) {
    EXPECT_FALSE(read_rendezvous_envelope(as_text(input)).has_value())
        << testing::PrintToString(input);
  }
}

TEST(RendezvousEnvelope, GroupsAreSkippedNotKept) {
  // field 1 group holding a varint and a nested group, then member 20
  auto envelope = decode({0x0b, 0x08, 0x01, 0x13, 0x14, 0x0c, 0xa2, 0x01, 0x00});
  EXPECT_EQ(envelope.member_field(), kNatProbeMember);
  EXPECT_TRUE(envelope.message().unknown_fields().empty());
  EXPECT_EQ(encode(envelope), (Bytes{0xa2, 0x01, 0x00}));
}

TEST(RendezvousMembers, SignedIntegers) {
  Message single(single_int64_schema());
  single.set_int64(1, -1);
  const Bytes minus_one = concat({0x08}, kMinusOne);
  EXPECT_EQ(encode_message(single), minus_one);
  EXPECT_EQ(decode_message(single_int64_schema(), minus_one)->int64(1), -1);

  Message probe = make_nat_probe(-1);
  EXPECT_EQ(encode_message(probe), minus_one);
  EXPECT_EQ(decode_message(nat_probe_schema(), minus_one)->int32(1), -1);

  EXPECT_FALSE(decode_message(nat_probe_schema(), {0x08, 0x80, 0x80, 0x80, 0x80, 0x08}));
  EXPECT_EQ(decode_message(nat_probe_schema(), {0x08, 0xff, 0xff, 0xff, 0xff, 0x07})->int32(1),
            2147483647);
}

TEST(RendezvousMembers, NestedMessagePresence) {
  Message answer(nat_probe_answer_schema());
  EXPECT_TRUE(encode_message(answer).empty());
  answer.set_message(nat_probe_answer_field::kServerList, Message(rendezvous_server_list_schema()));
  EXPECT_EQ(encode_message(answer), (Bytes{0x12, 0x00}));
  auto decoded = decode_message(nat_probe_answer_schema(), {0x12, 0x00});
  EXPECT_NE(decoded->message(nat_probe_answer_field::kServerList), nullptr);
}

TEST(RendezvousMembers, RepeatedElementsKeepOrderAndEmptyOnes) {
  Message list(rendezvous_server_list_schema());
  list.add_text(server_list_field::kServers, "");
  list.add_text(server_list_field::kServers, "a");
  const Bytes bytes = {0x12, 0x00, 0x12, 0x01, 0x61};
  EXPECT_EQ(encode_message(list), bytes);
  EXPECT_EQ(decode_message(rendezvous_server_list_schema(), bytes)->texts(2),
            (std::vector<std::string>{"", "a"}));
}

TEST(RendezvousMembers, ChoiceWrittenLastAndEvenAtDefault) {
  const MessageSchema& schema = *envelope_member_schema(11);
  Message flag(schema);
  flag.set_bool(6, false);
  EXPECT_EQ(encode_message(flag), (Bytes{0x30, 0x00}));
  Message number(schema);
  number.set_int32(5, 0);
  number.set_int32(3, 9);
  number.set_int32(10, 1);
  EXPECT_EQ(encode_message(number), (Bytes{0x18, 0x09, 0x50, 0x01, 0x28, 0x00}));

  auto later = decode_message(schema, {0x30, 0x01, 0x28, 0x04});
  EXPECT_EQ(later->choice(), 5u);
  EXPECT_EQ(later->int32(5), 4);
  EXPECT_FALSE(later->boolean(6));

  Message member19(*envelope_member_schema(19));
  member19.set_text(4, "");
  EXPECT_EQ(encode_message(member19), (Bytes{0x22, 0x00}));
}

TEST(RendezvousMembers, UndeclaredFieldsWrittenAfterDeclaredOnes) {
  const MessageSchema& schema = *envelope_member_schema(7);
  auto member7 = decode_message(schema, {0x08, 0x07, 0x10, 0x01});
  ASSERT_TRUE(member7);
  EXPECT_TRUE(member7->boolean(2));
  EXPECT_EQ(encode_message(*member7), (Bytes{0x10, 0x01, 0x08, 0x07}));

  // field 2 of Member6 arriving length-delimited
  auto member6 = decode_message(*envelope_member_schema(6), {0x12, 0x01, 0x41});
  ASSERT_TRUE(member6);
  EXPECT_EQ(member6->int32(2), 0);
  EXPECT_EQ(member6->unknown_fields().size(), 1u);

  // fixed-width values round-trip too
  const Bytes fixed = {0x0d, 1, 2, 3, 4, 0x11, 1, 2, 3, 4, 5, 6, 7, 8};
  auto kept = decode_message(*envelope_member_schema(16), fixed);
  ASSERT_TRUE(kept);
  EXPECT_EQ(encode_message(*kept), fixed);
}

TEST(RendezvousMembers, StringsMustBeUtf8AndBytesNeedNot) {
  EXPECT_FALSE(decode_message(single_string_schema(), {0x0a, 0x02, 0xc3, 0x28}));
  auto bytes = decode_message(*envelope_member_schema(24), {0x0a, 0x02, 0xc3, 0x28});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->text(1), "\xc3\x28");
}

TEST(RendezvousMembers, DeepTreeRoundTripsExactly) {
  Message member27(*envelope_member_schema(27));
  member27.set_text(1, "id");
  auto& pair = member27.add_message(3);
  pair.set_text(1, "k");
  pair.set_text(2, "v");
  member27.add_message(3);
  member27.set_text(4, std::string(200, 'b'));
  RendezvousEnvelope envelope;
  envelope.set_member(27, std::move(member27));
  const Bytes bytes = encode(envelope);
  EXPECT_EQ(bytes.size(), envelope.message().cached_size());
  auto decoded = decode(bytes);
  EXPECT_EQ(encode(decoded), bytes);
  ASSERT_EQ(decoded.member()->messages(3).size(), 2u);
  EXPECT_EQ(decoded.member()->messages(3)[0].text(2), "v");
}

TEST(RendezvousEnvelope, SetMemberChecksTheType) {
  RendezvousEnvelope envelope;
  EXPECT_THROW(envelope.set_member(21, make_nat_probe(1)), std::invalid_argument);
  envelope.set_member(21, Message(nat_probe_answer_schema()));
  envelope.set_member(20, make_nat_probe(1));
  EXPECT_EQ(envelope.member_field(), 20u);
  auto taken = envelope.take_member();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->int32(1), 1);
  EXPECT_EQ(envelope.member_field(), 0u);
}

}  // namespace
}  // namespace tov_common::protos
