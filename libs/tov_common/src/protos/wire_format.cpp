/*
 * Encodes and decodes the protobuf wire primitives: varints, tags, length-delimited values and
 * groups. The writer advances a raw pointer through a buffer sized beforehand, so the size
 * functions must agree with its loops byte for byte. The reader moves one position through a
 * bounded view and hands out views into the caller's input, which must outlive them.
 */
#include "protos/wire_format.h"

#include <cstring>

namespace tov_common::protos {

namespace {
constexpr int kMaxGroupDepth = 64;
constexpr std::uint64_t kMaxFieldNumber = (1u << 29) - 1;
}  // namespace

// Counts groups of seven bits, with one byte for zero. For 300 one shift leaves 2, so the size is
// 2.
std::size_t varint_size(std::uint64_t value) {
  std::size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

std::size_t tag_size(std::uint32_t number) {
  // The wire type fills the three zero low bits and cannot change the size: field 15 gives 120 and
  // one byte, field 16 gives 128 and two.
  return varint_size(static_cast<std::uint64_t>(number) << 3);
}

void WireWriter::varint(std::uint64_t value) {
  while (value >= 0x80) {
    *out_++ = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out_++ = static_cast<std::uint8_t>(value);
}

void WireWriter::tag(std::uint32_t number, WireType wire_type) {
  varint((static_cast<std::uint64_t>(number) << 3) | static_cast<std::uint64_t>(wire_type));
}

void WireWriter::raw(std::string_view bytes) {
  // An empty view may hold a null pointer, which memcpy must not receive even for zero bytes.
  if (bytes.empty()) return;
  std::memcpy(out_, bytes.data(), bytes.size());
  out_ += bytes.size();
}

std::optional<std::uint64_t> WireReader::varint() {
  std::uint64_t value = 0;
  // Ten bytes at most: the last shift is 63, so only the lowest bit of a tenth byte reaches the
  // value.
  for (int shift = 0; shift < 70; shift += 7) {
    if (at_end()) return std::nullopt;
    const auto byte = static_cast<std::uint8_t>(input_[position_++]);
    value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return value;
  }
  return std::nullopt;
}

std::optional<Tag> WireReader::tag() {
  const auto value = varint();
  if (!value) return std::nullopt;
  const std::uint64_t number = *value >> 3;
  const auto wire_type = static_cast<std::uint8_t>(*value & 7);
  if (number == 0 || number > kMaxFieldNumber || wire_type > 5) return std::nullopt;
  return Tag{static_cast<std::uint32_t>(number), static_cast<WireType>(wire_type)};
}

std::optional<std::string_view> WireReader::bytes(std::size_t count) {
  // Comparing with the remaining length avoids the overflow that position_ + count could cause.
  if (input_.size() - position_ < count) return std::nullopt;
  const auto taken = input_.substr(position_, count);
  position_ += count;
  return taken;
}

std::optional<std::string_view> WireReader::length_delimited() {
  const auto length = varint();
  // The length is compared as 64 bits before the cast, which could otherwise cut it short where
  // size_t is narrower.
  if (!length || *length > input_.size() - position_) return std::nullopt;
  return bytes(static_cast<std::size_t>(*length));
}

bool WireReader::skip_group(std::uint32_t number, int depth) {
  // Nested groups recurse through skip_value, so this limit bounds the stack that input can use.
  if (depth > kMaxGroupDepth) return false;
  while (true) {
    const auto inner = tag();
    if (!inner) return false;
    if (inner->wire_type == WireType::EndGroup) return inner->number == number;
    if (!skip_value(*inner, depth)) return false;
  }
}

bool WireReader::skip_value(Tag tag, int depth) {
  switch (tag.wire_type) {
    case WireType::Varint:
      return varint().has_value();
    case WireType::Fixed64:
      return bytes(8).has_value();
    case WireType::Fixed32:
      return bytes(4).has_value();
    case WireType::LengthDelimited:
      return length_delimited().has_value();
    case WireType::StartGroup:
      return skip_group(tag.number, depth + 1);
    case WireType::EndGroup:
      return false;
  }
  return false;
}

}  // namespace tov_common::protos
