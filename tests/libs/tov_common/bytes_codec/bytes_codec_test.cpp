/*
 * Checks a codec that frames payloads with a one- to four-byte length header, along with the byte
 * buffer it reads from and appends to. Encoding adds header and payload to a buffer; decoding
 * consumes them from the front and returns a frame, an error, or neither when more bytes are
 * needed. The codec remembers between calls that a header has been read, so one stream must keep
 * using the same codec and buffer. Raw mode bypasses the headers.
 */
#include "bytes_codec/bytes_codec.h"

#include <sys/mman.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tov_common::bytes_codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the unread bytes, so the result stays valid when the buffer later changes.
Bytes buffered(const ByteBuffer& buffer) {
  const auto bytes = buffer.readable();
  return {bytes.begin(), bytes.end()};
}

ByteBuffer buffer_of(const Bytes& bytes) {
  ByteBuffer buffer;
  buffer.append(bytes);
  return buffer;
}

Bytes payload_of(std::size_t length) {
  Bytes payload(length);
  // Neighbouring bytes differ, and the pattern repeats only after 256 bytes, so a payload shifted
  // by a few header bytes would not compare equal.
  for (std::size_t i = 0; i < length; ++i) payload[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return payload;
}

struct HeaderCase {
  std::uint64_t length;
  Bytes header;
};

// The header is length * 4 plus the header size minus one, stored little-endian. For 300 that is
// 1200 + 1 = 0x4B1, written as b1 04. Two bits go to the size, which leaves 6, 14, 22 or 30 bits
// for the length; the rows sit on both sides of those limits.
const HeaderCase kHeaderTable[] = {
    {0, {0x00}},
    {5, {0x14}},
    {63, {0xfc}},
    {64, {0x01, 0x01}},
    {300, {0xb1, 0x04}},
    {16383, {0xfd, 0xff}},
    {16384, {0x02, 0x00, 0x01}},
    {100000, {0x82, 0x1a, 0x06}},
    {4194303, {0xfe, 0xff, 0xff}},
    {4194304, {0x03, 0x00, 0x00, 0x01}},
    {5000000, {0x03, 0x2d, 0x31, 0x01}},
    {1073741823, {0xff, 0xff, 0xff, 0xff}},
};

TEST(FrameHeader, TableHoldsByteForByte) {
  for (const auto& [length, header] : kHeaderTable) {
    const auto written = frame_header(length);
    ASSERT_TRUE(written) << length;
    EXPECT_EQ(Bytes(written->span().begin(), written->span().end()), header) << length;
  }
  // 2^30 needs 31 bits, one more than the longest header can hold.
  EXPECT_FALSE(frame_header(1073741824));
}

TEST(BytesCodec, EncodesHeaderThenPayloadAndDecodesItBack) {
  for (const auto& [length, header] : kHeaderTable) {
    if (length > 5000000) continue;  // the table test covers the largest header
    const Bytes payload = payload_of(length);
    ByteBuffer wire;
    BytesCodec encoder;
    // Encoding returns an optional error, so false means success here and in the tests below.
    ASSERT_FALSE(encoder.encode(payload, wire)) << length;
    Bytes expected = header;
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(buffered(wire), expected) << length;

    BytesCodec decoder;
    Decoded decoded = decoder.decode(wire);
    ASSERT_TRUE(decoded.frame) << length;
    EXPECT_EQ(decoded.frame->to_vector(), payload) << length;
    EXPECT_TRUE(wire.empty());
    EXPECT_FALSE(decoder.awaiting_payload());
  }
}

TEST(BytesCodec, HeaderAnnouncingLargestPayloadAwaitsIt) {
  ByteBuffer wire = buffer_of({0xff, 0xff, 0xff, 0xff});
  BytesCodec codec;
  Decoded decoded = codec.decode(wire);
  // Neither frame nor error means that more input is needed; the header alone is valid.
  EXPECT_FALSE(decoded.frame);
  EXPECT_FALSE(decoded.error);
  EXPECT_TRUE(codec.awaiting_payload());
  // The receive buffer grows by the capped hint, not by the announced length.
  EXPECT_LE(wire.capacity(), kMaxReserveHint + 4);
  EXPECT_GE(wire.spare_capacity(), kMaxReserveHint);
}

TEST(BytesCodec, OverflowAppendsNothing) {
  // An untouched reserved mapping stands in for a 2^30-byte payload.
  const std::size_t length = std::size_t{1} << 30;
  // The pages are not readable, so any access to the payload would crash. The test therefore also
  // shows that the length is checked before the bytes are copied.
  void* region = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  ByteBuffer out = buffer_of({0x14, 1, 2, 3, 4, 5});
  BytesCodec codec;
  const auto error = codec.encode({static_cast<const std::uint8_t*>(region), length}, out);
  // Unmapped before the assertions, because a failing ASSERT returns at once and would leave the
  // mapping behind.
  munmap(region, length);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, IoErrorKind::InvalidInput);
  EXPECT_EQ(error->text, "Overflow");
  EXPECT_EQ(buffered(out), (Bytes{0x14, 1, 2, 3, 4, 5}));

  // The codec stays usable.
  ASSERT_FALSE(codec.encode(Bytes{9}, out));
  EXPECT_EQ(buffered(out), (Bytes{0x14, 1, 2, 3, 4, 5, 0x04, 9}));
}

TEST(BytesCodec, LongerHeadersThanNeededDecodeLikeTheShortest) {
  // The low two bits of the first byte alone set the header size, so length zero can be spelled in
  // four ways. The encoder writes the shortest, but the decoder must accept the others. Below,
  // 0x05 means two header bytes and a length of 5 / 4 = 1.
  for (const Bytes& header : {Bytes{0x00}, Bytes{0x01, 0x00}, Bytes{0x02, 0x00, 0x00},
                              Bytes{0x03, 0x00, 0x00, 0x00}}) {
    ByteBuffer wire = buffer_of(header);
    BytesCodec codec;
    Decoded decoded = codec.decode(wire);
    ASSERT_TRUE(decoded.frame) << header.size();
    EXPECT_TRUE(decoded.frame->empty());
    EXPECT_TRUE(wire.empty());
  }
  ByteBuffer wire = buffer_of({0x05, 0x00, 'a'});  // a 2-byte header for 1 byte
  BytesCodec codec;
  EXPECT_EQ(codec.decode(wire).frame->text(), "a");
}

TEST(BytesCodec, FrameArrivingOneByteAtATimeDecodesTheSame) {
  const Bytes payload = payload_of(20000);  // a 3-byte header
  ByteBuffer encoded;
  BytesCodec codec;
  ASSERT_FALSE(codec.encode(payload, encoded));
  const Bytes wire = buffered(encoded);

  ByteBuffer arriving;
  std::vector<Frame> frames;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    arriving.append(std::span(wire).subspan(i, 1));
    Decoded decoded = codec.decode(arriving);
    ASSERT_FALSE(decoded.error);
    if (decoded.frame) frames.push_back(std::move(*decoded.frame));
    // Two of the three header bytes have arrived, so the length is not known yet. With the third,
    // the codec switches to waiting for the payload and keeps that state across the following
    // calls.
    if (i == 1) {
      EXPECT_FALSE(codec.awaiting_payload()) << "header still incomplete";
    }
    if (i == 2) {
      EXPECT_TRUE(codec.awaiting_payload());
    }
  }
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].to_vector(), payload);
}

TEST(BytesCodec, MergedFramesComeOutOneAtATime) {
  ByteBuffer wire;
  BytesCodec codec;
  // The empty text in the middle must come out as a frame of its own, distinct from the missing
  // frame that the fourth decode returns.
  for (const std::string text : {"first", "", "third frame"}) {
    ASSERT_FALSE(codec.encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, wire));
  }
  EXPECT_EQ(codec.decode(wire).frame->text(), "first");
  EXPECT_EQ(codec.decode(wire).frame->text(), "");
  EXPECT_EQ(codec.decode(wire).frame->text(), "third frame");
  Decoded none = codec.decode(wire);
  EXPECT_FALSE(none.frame);
  EXPECT_FALSE(none.error);
}

TEST(BytesCodec, LengthLimitRejectsAndKeepsHeader) {
  // 0x18 is 24, and 24 / 4 = 6, one over the limit of 5. The payload is complete, so only the
  // limit can cause the error. All 7 bytes stay in the buffer, and the codec does not move on to
  // waiting for a payload.
  ByteBuffer wire = buffer_of({0x18, 1, 2, 3, 4, 5, 6});  // 6 bytes announced
  BytesCodec codec;
  codec.set_length_limit(5);
  Decoded decoded = codec.decode(wire);
  ASSERT_TRUE(decoded.error);
  EXPECT_EQ(decoded.error->kind, IoErrorKind::InvalidData);
  EXPECT_EQ(decoded.error->text, "Too big packet");
  EXPECT_EQ(wire.size(), 7u);
  EXPECT_FALSE(codec.awaiting_payload());
}

TEST(BytesCodec, RawModePassesBytesWithoutHeaders) {
  BytesCodec codec;
  codec.set_raw();
  ByteBuffer wire;
  Decoded none = codec.decode(wire);
  EXPECT_FALSE(none.frame);
  EXPECT_FALSE(none.error);

  ASSERT_FALSE(codec.encode(Bytes{1, 2, 3}, wire));
  ASSERT_FALSE(codec.encode(Bytes{4}, wire));
  EXPECT_EQ(buffered(wire), (Bytes{1, 2, 3, 4}));
  // Without headers the boundaries between writes are lost: two encoded payloads come back as one
  // frame holding whatever is buffered. An empty buffer gives no frame rather than an empty one.
  EXPECT_EQ(codec.decode(wire).frame->to_vector(), (Bytes{1, 2, 3, 4}));
  EXPECT_TRUE(wire.empty());
}

TEST(ByteBuffer, TakesFrontByCopyOrWholeStorage) {
  ByteBuffer buffer(64);
  buffer.append(Bytes{1, 2, 3, 4, 5});
  EXPECT_EQ(buffer.take_front(2).to_vector(), (Bytes{1, 2}));
  EXPECT_EQ(buffered(buffer), (Bytes{3, 4, 5}));
  // Asking for more than is buffered gives what is there, here 3 bytes for a request of 10.
  EXPECT_EQ(buffer.take_front(10).to_vector(), (Bytes{3, 4, 5}));
  EXPECT_TRUE(buffer.empty());

  const Bytes big = payload_of(1000);
  buffer.append(big);
  // Takes exactly everything, the case in which the buffer can give up its storage instead of
  // copying.
  EXPECT_EQ(buffer.take_front(1000).to_vector(), big);
  EXPECT_TRUE(buffer.empty());
  buffer.append(Bytes{7});  // usable after its storage was handed over
  EXPECT_EQ(buffered(buffer), (Bytes{7}));
}

}  // namespace
}  // namespace tov_common::bytes_codec
