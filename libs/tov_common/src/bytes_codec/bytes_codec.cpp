/*
 * Turns a byte stream into frames and back. Both decode functions share ready_payload, which
 * strips the header and reports a length once the whole payload is buffered; they differ only in
 * how the payload leaves the buffer. The announced length is kept between calls, so one codec must
 * stay with one stream. Encoding builds the header first and then appends header and payload.
 */
#include "bytes_codec/bytes_codec.h"

#include <algorithm>
#include <utility>

namespace tov_common::bytes_codec {

std::optional<std::size_t> BytesCodec::ready_payload(ByteBuffer& buffer,
                                                     std::optional<IoError>& error) {
  // Raw mode has no boundaries, so whatever is buffered counts as one frame.
  if (raw_) {
    if (buffer.empty()) return std::nullopt;
    return buffer.size();
  }
  if (!awaited_length_) {
    if (buffer.empty()) return std::nullopt;
    const auto bytes = buffer.readable();
    // The low two bits of the first byte give the header's size less one. Bytes 0x91 0x01: 0x91 &
    // 3 is 1, so two bytes are read as 0x191, and 0x191 >> 2 is a length of 100.
    const std::size_t header_length = (bytes[0] & 3) + 1;
    if (bytes.size() < header_length) return std::nullopt;
    std::uint32_t header = 0;
    for (std::size_t i = 0; i < header_length; ++i) {
      header |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    }
    const std::uint64_t length = header >> 2;
    if (length > length_limit_) {
      // The header is not consumed, so decoding again under the same limit gives the same error.
      error = IoError{IoErrorKind::InvalidData, "Too big packet"};
      return std::nullopt;
    }
    buffer.consume(header_length);
    const std::uint64_t missing = length > buffer.size() ? length - buffer.size() : 0;
    const auto hint = static_cast<std::size_t>(std::min<std::uint64_t>(missing, kMaxReserveHint));
    // Room for the next header too, so that a frame of the same size fits in one read.
    buffer.reserve(hint > 0 ? hint + kMaxHeaderSize : 0);
    // The header has left the buffer, so later calls rely on this value and go straight to the
    // size check below.
    awaited_length_ = length;
  }
  if (buffer.size() < *awaited_length_) return std::nullopt;
  // Clearing the length makes the next call read a header. A zero length is a valid, empty frame,
  // so callers test the optional and not the number.
  return static_cast<std::size_t>(*std::exchange(awaited_length_, std::nullopt));
}

Decoded BytesCodec::decode(ByteBuffer& buffer) {
  std::optional<IoError> error;
  const auto length = ready_payload(buffer, error);
  if (!length) return {std::nullopt, std::move(error)};
  return {buffer.take_front(*length), std::nullopt};
}

DecodedInPlace BytesCodec::decode_in_place(ByteBuffer& buffer) {
  std::optional<IoError> error;
  const auto length = ready_payload(buffer, error);
  if (!length) return {std::nullopt, std::move(error)};
  return {buffer.take_front_in_place(*length), std::nullopt};
}

std::optional<FrameHeader> frame_header(std::uint64_t length) {
  if (length > kMaxFrameLength) return std::nullopt;
  FrameHeader header;
  // Two bits of the header hold its size, leaving 6, 14, 22 or 30 for the length: 63 fits one
  // byte, 64 needs two.
  header.size = length < 0x40 ? 1 : length < 0x4000 ? 2 : length < 0x400000 ? 3 : 4;
  // The largest length gives 0xfffffffc + 3, which just fills 32 bits.
  const auto value = static_cast<std::uint32_t>(length << 2) + static_cast<std::uint32_t>(header.size - 1);
  for (std::size_t i = 0; i < header.size; ++i) {
    header.bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  return header;
}

IoError overflow_error() { return {IoErrorKind::InvalidInput, "Overflow"}; }

std::optional<FrameHeader> BytesCodec::header_for(std::uint64_t length) const {
  // Its size is 0, so span() is empty and encode appends the payload alone.
  if (raw_) return FrameHeader{};
  return frame_header(length);
}

std::optional<IoError> BytesCodec::encode(std::span<const std::uint8_t> payload, ByteBuffer& out) {
  const auto header = header_for(payload.size());
  if (!header) return overflow_error();
  out.append(header->span());
  out.append(payload);
  return std::nullopt;
}

}  // namespace tov_common::bytes_codec
