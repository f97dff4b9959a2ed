// Where reading a content from the text and from a kept value differ, and where they agree.
#include <gtest/gtest.h>

#include <string>

#include "reader_test_support.h"

namespace libkestrio::ipc::testing {
namespace {

using K = ReadFailureKind;

// The first flag is the result expected with the tag first, when the content is read straight from
// the text. The second is for the content first, when it has to be kept until the tag is known.
struct PathCase {
  std::string tag;
  std::string content;
  bool text_reads;
  bool kept_reads;
};

TEST(ReadingPaths, DifferOnlyWhereTheTableSays) {
  // 200 nested arrays are more than a kept value may hold, yet they can be skipped in the text.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::vector<PathCase> cases = {
      // The array form's tag as a variant index.
      {"PrivacyModeState", R"([1,[1,null],"x"])", false, true},
      {"PrivacyModeState", R"([1,[3,null],"x"])", false, false},
      {"PrivacyModeState", R"([1,["OffByPeer",null],"x"])", true, true},
      {"Mouse", R"([0,[1,2]])", false, true},
      {"DataPortableService", R"([10,true])", false, true},
      {"DataPortableService", R"([11,true])", false, false},
      {"Whiteboard", R"(["r",[1,null]])", false, true},
      // {name: {}} for a variant without content.
      {"PrivacyModeState", R"([1,{"t":{"OffUnknown":{}}},"x"])", false, true},
      {"PrivacyModeState", R"([1,{"t":{"OffUnknown":{"a":1}}},"x"])", false, false},
      {"Mouse", R"({"t":"Down","c":{"Left":{}}})", false, true},
      {"Keyboard", R"({"t":"KeyDown","c":{"Shift":{}}})", false, true},
      {"Keyboard", R"({"t":"KeyDown","c":{"Layout":{}}})", false, false},
      // Byte strings written as text that standard JSON forbids.
      {"RemoveTrustedDevices", "[\"a\tb\"]", true, false},
      {"RemoveTrustedDevices", R"(["\udc00"])", true, false},
      {"RemoveTrustedDevices", R"(["\ud800"])", true, false},
      {"RemoveTrustedDevices", R"(["\ud800x"])", true, false},
      {"RemoveTrustedDevices", R"(["\ud800\u0041"])", false, false},
      {"RemoveTrustedDevices", R"(["a\u0009b"])", true, true},
      // Values under unknown keys inside a content.
      {"ChatMessage", R"({"text":"hi","x":)" + deep + "}", true, false},
      {"ChatMessage", R"({"text":"hi","x":"\udc00"})", true, false},
      {"ChatMessage", R"({"text":"\udc00"})", false, false},
      {"Mouse", R"({"t":"Refresh","x":"\udc00"})", true, false},
      {"FS", R"({"t":"CancelWrite","c":{"id":1,"x":"\ud800"}})", true, false},
      // Agreeing cases.
      {"ChatMessage", "{\"text\":\"a\tb\"}", false, false},
      {"ChatMessage", R"({"text":"\ud83d\ude00"})", true, true},
      {"ChatMessage", R"({"text":"hi","x":"\q"})", false, false},
  };
  for (const auto& c : cases) {
    // Only success or failure is compared, as the two paths may refuse the same content with
    // different kinds.
    EXPECT_EQ(read_data(tag_first(c.tag, c.content)).has_value(), c.text_reads)
        << c.tag << " " << c.content << " from the text";
    EXPECT_EQ(read_data(content_first(c.tag, c.content)).has_value(), c.kept_reads)
        << c.tag << " " << c.content << " from a kept value";
  }
}

TEST(ReadingPaths, ByteStringBytes) {
  auto devices = [](std::string_view content) {
    return read_as<data::RemoveTrustedDevices>(tag_first("RemoveTrustedDevices", content))->value;
  };
  // The escaped tab and the raw tab below give the same three bytes, 61 09 62.
  EXPECT_EQ(devices(R"(["a\u0009b"])"), std::vector<Bytes>{(Bytes{0x61, 0x09, 0x62})});
  EXPECT_EQ(devices("[\"a\tb\"]"), std::vector<Bytes>{(Bytes{0x61, 0x09, 0x62})});
  // A lone surrogate is stored as if it were an ordinary code point in three-byte UTF-8 form: DC00
  // becomes ED B0 80. The result is not valid UTF-8, which a byte string may hold.
  EXPECT_EQ(devices(R"(["\udc00"])"), std::vector<Bytes>{(Bytes{0xED, 0xB0, 0x80})});
  EXPECT_EQ(devices(R"(["\ud800"])"), std::vector<Bytes>{(Bytes{0xED, 0xA0, 0x80})});
  // The \n after the lone high surrogate is decoded on its own and adds the byte 0A.
  EXPECT_EQ(devices(R"(["\ud800\n"])"), std::vector<Bytes>{(Bytes{0xED, 0xA0, 0x80, 0x0A})});
  // A proper surrogate pair is joined into one code point, U+1F600, and gives four bytes instead
  // of two groups of three.
  EXPECT_EQ(devices(R"(["\ud83d\ude00"])"), std::vector<Bytes>{(Bytes{0xF0, 0x9F, 0x98, 0x80})});
  EXPECT_EQ(devices("[\"\xC3\xA9\"]"), std::vector<Bytes>{(Bytes{0xC3, 0xA9})});
}

TEST(ReadingPaths, SkippedValuesOfTheMessageObjectAreSkippedOnBothPaths) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  EXPECT_TRUE(read_ok(R"({"x":)" + deep + R"(,"t":"ChatMessage","c":{"text":"hi"}})"));
  // The deep value sits beside the content and not inside it, so it is skipped even though the
  // content is being kept. Under a key within the content the same value would fail.
  EXPECT_TRUE(read_ok(R"({"c":{"text":"hi"},"x":)" + deep + R"(,"t":"ChatMessage"})"));
  EXPECT_TRUE(read_ok(R"({"c":{"text":"hi"},"x":"\udc00","t":"ChatMessage"})"));
}

TEST(ReadingPaths, NumbersAndNulls) {
  EXPECT_EQ(read_failure_kind(tag_first("ClickTime", "-0")), K::InvalidType);
  EXPECT_EQ(read_failure_kind(content_first("ClickTime", "-0")), K::InvalidType);
  // 2^63 - 1 has no exact double, so a kept number must stay an integer to come back unchanged.
  EXPECT_EQ(read_as<data::ClickTime>(content_first("ClickTime", "9223372036854775807"))->value,
            INT64_MAX);
  EXPECT_EQ(read_failure_kind(tag_first("ClickTime", "9223372036854775808")), K::InvalidValue);
  // 1e400 is beyond the range of a double and is refused as Syntax when it is the content, before
  // its type matters.
  EXPECT_EQ(read_failure_kind(tag_first("ClickTime", "1e400")), K::Syntax);
  EXPECT_EQ(read_failure_kind(content_first("ClickTime", "1e400")), K::Syntax);
  EXPECT_TRUE(read_ok(R"({"x":1e400,"t":"Close"})")) << "a skipped number's size is not checked";
  // JSON numbers allow no leading zero, no point without a digit after it and no plus sign.
  EXPECT_EQ(read_failure_kind(tag_first("ClickTime", "01")), K::Syntax);
  EXPECT_EQ(read_failure_kind(tag_first("ClickTime", "1.")), K::Syntax);
  EXPECT_EQ(read_failure_kind(tag_first("ClickTime", "+1")), K::Syntax);
}

TEST(ReadingPaths, ContentBeforeItsTagCountsAgainstTheBudget) {
  // 126 levels inside the message object: accepted either way.
  const std::string levels_126 = std::string(125, '[') + "[]" + std::string(125, ']');
  const std::string inside = R"({"text":"hi","x":)" + levels_126 + "}";
  EXPECT_FALSE(read_data(tag_first("ChatMessage", inside)) == std::nullopt);
  // Kept, the 128 levels are too many; one array fewer, 127 in total, is accepted below. Raising
  // or lowering the limit by one breaks one of the two checks.
  EXPECT_EQ(read_failure_kind(content_first("ChatMessage", inside)), K::NestingTooDeep);
  const std::string levels_125 = std::string(124, '[') + "[]" + std::string(124, ']');
  EXPECT_TRUE(read_ok(content_first("ChatMessage", R"({"text":"hi","x":)" + levels_125 + "}")));
}

}  // namespace
}  // namespace libkestrio::ipc::testing
