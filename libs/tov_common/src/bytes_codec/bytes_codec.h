#pragma once
// The length-prefix frame codec: a little-endian header of 1 to 4 bytes, (length << 2) plus
// (header length - 1), followed by the payload.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "bytes_codec/byte_buffer.h"
#include "bytes_codec/io_error.h"

namespace tov_common::bytes_codec {

using Frame = OwnedBytes;

// The largest payload a header can announce (2^30 - 1).
inline constexpr std::uint64_t kMaxFrameLength = 0x3fffffff;
// The most the decoder grows the receive buffer for one announced payload (and a header).
inline constexpr std::size_t kMaxReserveHint = 0x40000;
inline constexpr std::size_t kMaxHeaderSize = 4;

// The shortest header for a payload of `length` bytes.
struct FrameHeader {
  std::array<std::uint8_t, kMaxHeaderSize> bytes{};
  std::size_t size = 0;
  std::span<const std::uint8_t> span() const { return std::span(bytes).first(size); }
};
// None from 2^30 bytes on, which no header can announce.
std::optional<FrameHeader> frame_header(std::uint64_t length);

// "Overflow": a payload too long for any header.
IoError overflow_error();

// One decode step: a frame, an error, or neither while more bytes are needed.
template <typename Payload>
struct BasicDecoded {
  std::optional<Payload> frame;
  std::optional<IoError> error;
};
// The frame handed over as bytes of its own.
using Decoded = BasicDecoded<Frame>;
// The frame where it lies in the receive buffer, until the buffer is next written to.
using DecodedInPlace = BasicDecoded<std::span<std::uint8_t>>;

class BytesCodec {
 public:
  // Takes at most one frame from the front of `buffer`.
  Decoded decode(ByteBuffer& buffer);
  // The same, leaving the payload where it lies in `buffer` (no allocation, no copy).
  DecodedInPlace decode_in_place(ByteBuffer& buffer);
  // Appends the payload's frame to `out`; "Overflow" (nothing appended) from 2^30 bytes on.
  std::optional<IoError> encode(std::span<const std::uint8_t> payload, ByteBuffer& out);
  // The header in front of a payload of `length` bytes: empty in raw mode, none (the payload
  // cannot be framed) from 2^30 bytes on.
  std::optional<FrameHeader> header_for(std::uint64_t length) const;

  // Raw mode passes bytes without headers; once on it stays on.
  void set_raw() { raw_ = true; }
  bool raw() const { return raw_; }
  void set_length_limit(std::uint64_t limit) { length_limit_ = limit; }
  std::uint64_t length_limit() const { return length_limit_; }
  // Whether a header was consumed and its payload is still awaited.
  bool awaiting_payload() const { return awaited_length_.has_value(); }
  // The payload length announced by the header consumed last, while its payload is awaited.
  std::optional<std::uint64_t> awaited_length() const { return awaited_length_; }

 private:
  // The length of the frame whose payload lies whole at the front of `buffer`, after its
  // header; none while more bytes are needed or on `error`.
  std::optional<std::size_t> ready_payload(ByteBuffer& buffer, std::optional<IoError>& error);

  std::optional<std::uint64_t> awaited_length_;  // none while a header is awaited
  std::uint64_t length_limit_ = std::numeric_limits<std::uint64_t>::max();
  bool raw_ = false;
};

}  // namespace tov_common::bytes_codec
