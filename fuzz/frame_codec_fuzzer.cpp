// The length-prefix frame decoder: a byte stream decodes to the same frames whole or in pieces,
// and the frames re-encoded decode to themselves.
#include <algorithm>
#include <vector>

#include "bytes_codec/bytes_codec.h"
#include "fuzz_target.h"

namespace norvane_fuzz {

namespace codec = tov_common::bytes_codec;

namespace {

// Frames small enough to fuzz; larger announced lengths are refused as too big.
constexpr std::uint64_t kLengthLimit = 0x10000;

struct Decoding {
  std::vector<std::vector<std::uint8_t>> frames;
  bool failed = false;
  bool complete = false;  // nothing left over
};

void drain(codec::BytesCodec& decoder, codec::ByteBuffer& buffer, Decoding& result) {
  while (!result.failed) {
    auto step = decoder.decode(buffer);
    if (step.error) {
      result.failed = true;
    } else if (step.frame) {
      result.frames.push_back(step.frame->to_vector());
    } else {
      return;
    }
  }
}

// Feeds the stream in pieces of 1 to `piece` bytes (0: all at once).
Decoding decode(std::span<const std::uint8_t> stream, std::size_t piece) {
  codec::BytesCodec decoder;
  decoder.set_length_limit(kLengthLimit);
  codec::ByteBuffer buffer;
  Decoding result;
  std::size_t offset = 0;
  while (offset < stream.size() && !result.failed) {
    const std::size_t size =
        piece == 0 ? stream.size() : std::min(stream.size() - offset, 1 + offset % piece);
    buffer.append(stream.subspan(offset, size));
    offset += size;
    drain(decoder, buffer, result);
  }
  result.complete = !result.failed && buffer.empty() && !decoder.awaiting_payload();
  return result;
}

}  // namespace

Verdict run_one_input(std::span<const std::uint8_t> input) {
  const Decoding whole = decode(input, 0);
  for (const std::size_t piece : {1, 7}) {
    const Decoding pieces = decode(input, piece);
    require(pieces.failed == whole.failed && pieces.complete == whole.complete &&
                pieces.frames == whole.frames,
            "pieces decode like the whole stream");
  }
  codec::BytesCodec encoder;
  codec::ByteBuffer encoded;
  for (const auto& frame : whole.frames) require(!encoder.encode(frame, encoded), "a frame encodes");
  std::vector<std::uint8_t> stream(encoded.readable().begin(), encoded.readable().end());
  const Decoding again = decode(stream, 0);
  require(again.complete && again.frames == whole.frames, "re-encoded frames decode to themselves");
  return whole.complete ? Verdict::Read : Verdict::Refused;
}

}  // namespace norvane_fuzz
