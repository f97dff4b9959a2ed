/*
 * Pins the binary message format byte for byte. A table of values with their expected bytes is run
 * through the encoder and back through the decoder, followed by the size prefixes, nested values
 * and malformed input. The method codec tests then check the envelopes built on top of that
 * format: a call is a name and an argument, and a reply is marked by its first byte or by being
 * empty.
 */
#include <gtest/gtest.h>

#include "engine/standard_codec.h"

using namespace engine;

namespace {

// Takes ints so that numbers and characters can stand in one list; each is cut to its low eight
// bits.
Bytes hex(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
  return out;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* name;
  EncodableValue value;
  Bytes bytes;
};

// Each entry pairs a value with its whole message: a tag byte, then the payload, with multi-byte
// numbers in little-endian order. Padding counts from the start of the message. For 1.5 the tag is
// at offset 0, seven zeros follow, and the number starts at offset 8; inside a one-item list the
// tag is at offset 2, so five zeros are enough.
std::vector<Case> valueCases() {
  return {
      {"null", EncodableValue(), hex({0x00})},
      {"true", true, hex({0x01})},
      {"false", false, hex({0x02})},
      {"int32", int32_t(-2), hex({0x03, 0xfe, 0xff, 0xff, 0xff})},
      {"int64", int64_t(1) << 32, hex({0x04, 0, 0, 0, 0, 1, 0, 0, 0})},
      {"float64 aligned to 8", 1.5, hex({0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf8, 0x3f})},
      {"string", "hi", hex({0x07, 0x02, 'h', 'i'})},
      {"utf8 string", "\xc3\xa9", hex({0x07, 0x02, 0xc3, 0xa9})},
      {"byte list", std::vector<uint8_t>{1, 2}, hex({0x08, 0x02, 1, 2})},
      {"int32 list aligned to 4", std::vector<int32_t>{1}, hex({0x09, 0x01, 0, 0, 1, 0, 0, 0})},
      {"int64 list aligned to 8", std::vector<int64_t>{-1},
       hex({0x0a, 0x01, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
      {"float64 list aligned to 8", std::vector<double>{1.0},
       hex({0x0b, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
      {"list", EncodableList{EncodableValue(), true}, hex({0x0c, 0x02, 0x00, 0x01})},
      {"float inside a list aligns to the message", EncodableList{1.0},
       hex({0x0c, 0x01, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
      {"map keeps its order", makeMap({{"b", 1}, {"a", EncodableValue()}}),
       hex({0x0d, 0x02, 0x07, 0x01, 'b', 0x03, 1, 0, 0, 0, 0x07, 0x01, 'a', 0x00})},
      {"map with an integer key", EncodableMap{{int32_t(5), "x"}}, hex({0x0d, 0x01, 0x03, 5, 0, 0, 0, 0x07, 0x01, 'x'})},
      {"empty list", EncodableList{}, hex({0x0c, 0x00})},
  };
}

TEST(StandardCodec, EncodesEveryKindToItsExactBytesAndBack) {
  for (const auto& c : valueCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(standard_codec::encode(c.value), c.bytes);
    EXPECT_EQ(standard_codec::decode(c.bytes), c.value);
  }
}

TEST(StandardCodec, SizesUseOneThreeOrFiveBytes) {
  struct SizeCase {
    size_t length;
    Bytes prefix;
  };
  // Up to 253 the size is a single byte. 254 marks a two-byte size and 255 a four-byte one, low
  // byte first, so 65535 gives 254, 0xff, 0xff and 65536 gives 255, 0, 0, 1, 0. The cases sit on
  // both sides of each switch.
  for (const auto& c : std::vector<SizeCase>{{253, hex({0x07, 253})},
                                             {254, hex({0x07, 254, 254, 0})},
                                             {65535, hex({0x07, 254, 0xff, 0xff})},
                                             {65536, hex({0x07, 255, 0, 0, 1, 0})}}) {
    SCOPED_TRACE(c.length);
    std::string text(c.length, 'x');
    Bytes bytes = standard_codec::encode(text);
    // Must hold before the slice below, which would run past the end of a shorter message.
    ASSERT_EQ(bytes.size(), c.prefix.size() + c.length);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(c.prefix.size())), c.prefix);
    EXPECT_EQ(standard_codec::decode(bytes), EncodableValue(text));
  }
}

TEST(StandardCodec, NestedValuesRoundTripByteForByte) {
  EncodableValue nested = makeMap({{"list", EncodableList{int32_t(1), int64_t(1) << 40, 2.5, "t",
                                                          std::vector<double>{0.5, -0.5}}},
                                   {"inner", makeMap({{"bytes", std::vector<uint8_t>{9}}, {"ok", false}})}});
  Bytes bytes = standard_codec::encode(nested);
  EXPECT_EQ(standard_codec::decode(bytes), nested);
  // Comparing bytes as well as values catches a change that equality of values might miss, such as
  // a different order of map entries.
  EXPECT_EQ(standard_codec::encode(standard_codec::decode(bytes)), bytes);
}

TEST(StandardCodec, RejectsMalformedMessages) {
  // In order: an empty message, an int32 cut short, a string shorter than its size, an unknown
  // tag, a byte left over after a complete value, an int32 list with one of its two items, and a
  // string claiming 4294967295 bytes with none there.
  for (const Bytes& bad : {hex({}), hex({0x03, 1, 0}), hex({0x07, 5, 'a'}), hex({0x0e}), hex({0x00, 0x00}),
                           hex({0x09, 0x02, 0, 0, 1, 0, 0, 0}), hex({0x07, 255, 0xff, 0xff, 0xff, 0xff})}) {
    EXPECT_THROW(standard_codec::decode(bad), CodecError);
  }
}

TEST(StandardMethodCodec, MethodCallEnvelope) {
  Bytes bytes = method_codec::encodeMethodCall({"m", int32_t(7)});
  EXPECT_EQ(bytes, hex({0x07, 0x01, 'm', 0x03, 7, 0, 0, 0}));
  MethodCall call = method_codec::decodeMethodCall(bytes);
  EXPECT_EQ(call.method, "m");
  EXPECT_EQ(call.arguments, EncodableValue(int32_t(7)));
  // An argument aligns to the whole message, method name included.
  EXPECT_EQ(method_codec::encodeMethodCall({"ab", 1.0}),
            concat(hex({0x07, 0x02, 'a', 'b', 0x06, 0, 0, 0}), hex({0, 0, 0, 0, 0, 0, 0xf0, 0x3f})));
  // The first value is an int32, but a method name has to be a string.
  EXPECT_THROW(method_codec::decodeMethodCall(hex({0x03, 1, 0, 0, 0, 0x00})), CodecError);
}

TEST(StandardMethodCodec, AnswerEnvelopes) {
  Bytes success = method_codec::encodeSuccess("ok");
  EXPECT_EQ(success, hex({0x00, 0x07, 0x02, 'o', 'k'}));
  MethodReply reply = method_codec::decodeReply(success);
  EXPECT_EQ(reply.kind, MethodReply::Kind::success);
  EXPECT_EQ(reply.value, EncodableValue("ok"));

  Bytes error = method_codec::encodeError("E", "bad");
  // No details were given, so the message closes with a null, 0x00.
  EXPECT_EQ(error, hex({0x01, 0x07, 0x01, 'E', 0x07, 0x03, 'b', 'a', 'd', 0x00}));
  reply = method_codec::decodeReply(error);
  EXPECT_EQ(reply.kind, MethodReply::Kind::error);
  EXPECT_EQ(reply.errorCode, "E");
  EXPECT_EQ(reply.errorMessage, "bad");
  EXPECT_TRUE(reply.value.isNull());

  // An empty error text is written as null (0x00), not as a string of size zero (0x07, 0x00).
  EXPECT_EQ(method_codec::encodeError("E", "", int32_t(1)), hex({0x01, 0x07, 0x01, 'E', 0x00, 0x03, 1, 0, 0, 0}));

  EXPECT_TRUE(method_codec::encodeNotImplemented().empty());
  // No bytes at all is the notImplemented reply, whereas the value codec rejects an empty message.
  EXPECT_EQ(method_codec::decodeReply({}).kind, MethodReply::Kind::notImplemented);
  // The first byte can be 0 for success or 1 for error; 2 is refused even though a valid null
  // follows.
  EXPECT_THROW(method_codec::decodeReply(hex({0x02, 0x00})), CodecError);
}

}  // namespace
