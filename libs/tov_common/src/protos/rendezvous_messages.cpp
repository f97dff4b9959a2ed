/*
 * Builds the field tables that describe each message type of the envelope to the generic Message
 * code. Each schema is a function-local static, built on the first call and returned by reference,
 * so its address stays fixed and can serve as the type's identity. A schema that nests another
 * gets it by calling that schema's function, which builds the inner one first. The envelope's own
 * schema is assembled from the member table, so the order of that table decides which type each
 * field number carries.
 */
#include "protos/rendezvous_messages.h"

#include <array>

namespace tov_common::protos {

namespace {

// The braces fill FieldSpec by position: number, type, repeated, in_choice, nested. The null
// schema suits scalar, string and bytes types only; Message fields go through the two nested
// helpers.
FieldSpec field(std::uint32_t number, FieldType type) { return {number, type, false, false, nullptr}; }
FieldSpec repeated(std::uint32_t number, FieldType type) { return {number, type, true, false, nullptr}; }
// The flag carries no group number, so all fields of a schema marked this way exclude one another.
FieldSpec choice(std::uint32_t number, FieldType type) { return {number, type, false, true, nullptr}; }
// Keeps the address of the schema rather than a copy, so the argument must outlive the spec, as
// the static schemas here do.
FieldSpec nested(std::uint32_t number, const MessageSchema& schema) {
  return {number, FieldType::Message, false, false, &schema};
}
FieldSpec repeated_nested(std::uint32_t number, const MessageSchema& schema) {
  return {number, FieldType::Message, true, false, &schema};
}

constexpr auto S = FieldType::String;
constexpr auto B = FieldType::Bytes;
constexpr auto I32 = FieldType::Int32;
constexpr auto I64 = FieldType::Int64;
constexpr auto BOOL = FieldType::Bool;

const MessageSchema& member6() {
  static const MessageSchema schema{"Member6", {field(1, S), field(2, I32)}};
  return schema;
}
const MessageSchema& member7() {
  // Numbering starts at 2, so a field 1 in the input counts as undeclared for this type.
  static const MessageSchema schema{"Member7", {field(2, BOOL)}};
  return schema;
}
const MessageSchema& member8() {
  static const MessageSchema schema{
      "Member8",
      {field(1, S), field(2, I32), field(3, S), field(4, I32), field(5, S), field(6, S),
       field(7, I32), field(8, BOOL), field(9, I32), field(10, B)}};
  return schema;
}
const MessageSchema& member9() {
  // Calling the inner schema functions from the initializer builds them on demand, so their
  // definitions may stand further down and no static initialization order has to be arranged.
  static const MessageSchema schema{
      "Member9",
      {field(1, B), field(2, S), field(3, I32), field(4, I32), field(5, BOOL), field(6, I32),
       field(7, B), nested(8, single_int64_schema()), nested(9, single_string_schema())}};
  return schema;
}
const MessageSchema& member10() {
  static const MessageSchema schema{
      "Member10",
      {field(1, B), field(2, S), field(3, S), field(4, I32), field(5, S), field(6, I32),
       field(7, B)}};
  return schema;
}
const MessageSchema& member11() {
  // Fields 5 and 6 are the choice: a message holds the int32 or the bool, not both. The other
  // fields are independent of it.
  static const MessageSchema schema{
      "Member11",
      {field(1, B), field(2, B), field(3, I32), field(4, S), choice(5, I32), choice(6, BOOL),
       field(7, S), field(8, I32), field(9, BOOL), field(10, I32), field(11, B)}};
  return schema;
}
const MessageSchema& member12() {
  static const MessageSchema schema{
      "Member12",
      {field(1, B), field(2, S), field(3, B), nested(4, single_int64_schema()),
       nested(5, single_string_schema())}};
  return schema;
}
const MessageSchema& member13() {
  static const MessageSchema schema{
      "Member13", {field(1, B), field(2, B), field(3, S), field(4, S), field(5, S), field(6, B)}};
  return schema;
}
const MessageSchema& member15() {
  static const MessageSchema schema{
      "Member15", {field(1, S), field(2, B), field(3, B), field(4, S), field(5, BOOL)}};
  return schema;
}
const MessageSchema& member16() {
  static const MessageSchema schema{"Member16", {field(1, I32), field(2, I32)}};
  return schema;
}
const MessageSchema& member18() {
  static const MessageSchema schema{
      "Member18",
      {field(1, S), field(2, S), field(3, B), field(4, S), field(5, BOOL), field(6, S),
       field(7, I32), field(8, S), nested(9, single_int64_schema()),
       nested(10, single_string_schema())}};
  return schema;
}
const MessageSchema& member19() {
  // The choice is between a string in field 4 and bytes in field 5. Number 8 is not declared; the
  // list goes from 7 to 9 and still has to ascend.
  static const MessageSchema schema{
      "Member19",
      {field(1, B), field(2, S), field(3, S), choice(4, S), choice(5, B), field(6, S),
       field(7, S), field(9, I32), field(10, B), field(11, I32)}};
  return schema;
}
const MessageSchema& member22() {
  static const MessageSchema schema{
      "Member22",
      {field(1, S), field(2, S), field(3, S), field(4, S), field(5, S), field(6, S),
       field(7, S)}};
  return schema;
}
const MessageSchema& member23() {
  static const MessageSchema schema{"Member23", {field(1, S), repeated(2, S)}};
  return schema;
}
const MessageSchema& member24() {
  static const MessageSchema schema{"Member24", {field(1, B)}};
  return schema;
}
const MessageSchema& member25() {
  static const MessageSchema schema{"Member25", {repeated(1, B)}};
  return schema;
}
const MessageSchema& member27() {
  // Field 3 repeats the same string pair schema that member28 uses, so a change to that schema
  // alters both types.
  static const MessageSchema schema{
      "Member27",
      {field(1, S), field(2, S), repeated_nested(3, string_pair_schema()), field(4, B)}};
  return schema;
}
const MessageSchema& member28() {
  static const MessageSchema schema{
      "Member28",
      {field(1, I32), repeated_nested(2, string_pair_schema()), field(3, B), field(4, S)}};
  return schema;
}

// Member schemas by field number, 6 to 28.
const std::array<const MessageSchema*, 23>& member_table() {
  // The position is the field number minus 6: entry 0 is field 6, entry 8 is field 14 and entry 22
  // is field 28. Inserting or moving an entry shifts the type of the fields after it. Fields 17
  // and 26 share one schema object, so a schema's address alone does not tell which member field a
  // message belongs to.
  static const std::array<const MessageSchema*, 23> table{
      &member6(),  &member7(),  &member8(),  &member9(),  &member10(),
      &member11(), &member12(), &member13(), &rendezvous_server_list_schema(),
      &member15(), &member16(), &single_string_schema(), &member18(),
      &member19(), &nat_probe_schema(), &nat_probe_answer_schema(), &member22(),
      &member23(), &member24(), &member25(), &single_string_schema(), &member27(),
      &member28()};
  return table;
}

}  // namespace

const MessageSchema& single_int64_schema() {
  static const MessageSchema schema{"SingleInt64", {field(1, I64)}};
  return schema;
}
const MessageSchema& single_string_schema() {
  static const MessageSchema schema{"SingleString", {field(1, S)}};
  return schema;
}
const MessageSchema& string_pair_schema() {
  static const MessageSchema schema{"StringPair", {field(1, S), field(2, S)}};
  return schema;
}
const MessageSchema& rendezvous_server_list_schema() {
  // Serves both as envelope member 14 and as the message nested in field 2 of the probe answer.
  static const MessageSchema schema{"RendezvousServerList", {field(1, I32), repeated(2, S)}};
  return schema;
}
const MessageSchema& nat_probe_schema() {
  static const MessageSchema schema{"NatProbe", {field(1, I32)}};
  return schema;
}
const MessageSchema& nat_probe_answer_schema() {
  static const MessageSchema schema{
      "NatProbeAnswer", {field(1, I32), nested(2, rendezvous_server_list_schema())}};
  return schema;
}

const MessageSchema* envelope_member_schema(std::uint32_t field_number) {
  // The range check has to come before the subtraction, which is unsigned: field 3 would wrap to
  // 4294967293 and index far past the 23 entries.
  if (field_number < kFirstMemberField || field_number > kLastMemberField) return nullptr;
  return member_table()[field_number - kFirstMemberField];
}

const MessageSchema& rendezvous_envelope_schema() {
  // The lambda runs once, on the first call, because a loop cannot stand directly in an
  // initializer.
  static const MessageSchema schema = [] {
    MessageSchema envelope{"RendezvousEnvelope", {}};
    for (std::uint32_t number = kFirstMemberField; number <= kLastMemberField; ++number) {
      // Each member is marked as part of the choice, which is what lets the envelope report its
      // single member by field number. Counting upwards keeps the fields in the ascending order a
      // schema requires.
      envelope.fields.push_back(
          {number, FieldType::Message, false, true, envelope_member_schema(number)});
    }
    return envelope;
  }();
  return schema;
}

Message make_nat_probe(std::int32_t serial) {
  // The result is the bare member. To travel in an envelope it goes in under kNatProbeMember, the
  // field whose schema it matches.
  Message probe(nat_probe_schema());
  probe.set_int32(nat_probe_field::kSerial, serial);
  return probe;
}

}  // namespace tov_common::protos
