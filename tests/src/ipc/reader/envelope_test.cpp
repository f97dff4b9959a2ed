// The message envelope: key orders, the array form, skipped keys, the tag forms and failures.
#include <gtest/gtest.h>

#include <string>

#include "reader_test_support.h"

namespace libkestrio::ipc::testing {
namespace {

// Runs whole JSON messages through the reader and compares the outcome with fixed tables and a few
// hand-built texts. Accepted texts go through read_ok or read_as and are checked by variant index
// or by content. Refused ones go through read_failure_kind, or through read_data_detailed where
// the description or position matters as well. The last two tests build very deep inputs to
// separate values that are kept or read, which use up a nesting budget, from skipped values, which
// do not.
struct Accepted {
  std::string json;
  // The expected index() of the resulting variant, so inserting or reordering alternatives shifts
  // these numbers: Close is 7 here and Test is 17.
  std::size_t variant;
};

TEST(Envelope, AcceptsTheFormsOfAMessage) {
  const std::vector<Accepted> cases = {
      {R"({"t":"Close"})", 7},
      {R"({"t":"Close","c":null})", 7},
      {R"({"c":null,"t":"Close"})", 7},
      {R"({"t":{"Close":null}})", 7},
      {R"({"t":{"Close":null},"c":null})", 7},
      {R"(["Close",null])", 7},
      {R"({"t":"SystemInfo"})", 3},
      {R"({"c":null,"t":"SystemInfo"})", 3},
      {R"({"x":[1,{"a":[]}],"t":"Close","y":{"t":"Test"},"c":null,"z":"end"})", 7},
      {" \t\r\n{ \"t\" : \"Test\" } \n\t ", 17},
      {R"({"\u0074":"\u0043lose"})", 7},
      {R"({"t":"Cl\u006fse","\u0063":null})", 7},
      {R"({"t":"ControlPermissionsRemoteModify"})", 58},
      {R"({"t":"Login","c":{"id":1,"is_file_transfer":false,"is_view_camera":false,"is_terminal":false,"peer_id":"","name":"","avatar":"","authorized":true,"port_forward":"","keyboard":true,"clipboard":true,"audio":true,"file":true,"file_transfer_enabled":true,"restart":true,"recording":true,"block_input":true,"privacy_mode":false,"from_switch":false}})", 0},
  };
  for (const auto& c : cases) {
    auto message = read_ok(c.json);
    // The fatal assertion keeps the next line from dereferencing an empty result, but it also ends
    // the whole table at the first refused text.
    ASSERT_TRUE(message) << c.json;
    EXPECT_EQ(message->index(), c.variant) << c.json;
  }
}

TEST(Envelope, OptionalContentGivenAsNothingOrNullIsAbsent) {
  for (const char* json : {R"({"t":"SystemInfo"})", R"({"c":null,"t":"SystemInfo"})",
                           R"({"t":"SystemInfo","c":null})", R"(["SystemInfo",null])"}) {
    auto info = read_as<data::SystemInfo>(json);
    ASSERT_TRUE(info) << json;
    // The message itself is present; only its inner optional is empty. The array form must still
    // spell out the null, since ["SystemInfo"] alone is refused with InvalidLength.
    EXPECT_FALSE(info->value) << json;
  }
}

struct Refused {
  std::string json;
  ReadFailureKind kind;
};

TEST(Envelope, RefusesWhatIsNoMessage) {
  using K = ReadFailureKind;
  // The same mistake can give different kinds depending on where it stands. A tag of 7 is Syntax
  // as the value of "t" but InvalidType as the first array element. An array that is too short is
  // InvalidLength, while a third element is TrailingCharacters. A repeated key is a duplicate even
  // when both values are null. Close may lack its content, but ClickTime may not.
  const std::vector<Refused> cases = {
      {R"({"t":"Close","c":0})", K::InvalidType},
      {R"({"c":0,"t":"Close"})", K::InvalidType},
      {R"({"t":"ClickTime"})", K::MissingField},
      {R"({"t":"Close","t":"Close"})", K::DuplicateField},
      {R"({"c":null,"t":"Close","c":null})", K::DuplicateField},
      {R"({"c":null,"c":null,"t":"Close"})", K::DuplicateField},
      {R"({"t":"Close","c":null,"c":null})", K::DuplicateField},
      {R"({"t":"Close","c":null,"t":"Close"})", K::DuplicateField},
      {R"({})", K::MissingField},
      {R"({"c":null})", K::MissingField},
      {R"({"x":1})", K::MissingField},
      {R"({"t":"close"})", K::UnknownVariant},
      {R"({"t":7})", K::Syntax},
      {R"({"t":null})", K::Syntax},
      {R"({"t":true})", K::Syntax},
      {R"({"t":["Close"]})", K::Syntax},
      {R"({"t":{}})", K::Syntax},
      {R"({"t":{"Close":0}})", K::InvalidType},
      {R"({"t":{"Close":{}}})", K::InvalidType},
      {R"({"t":{"Close":null,"Test":null}})", K::Syntax},
      {R"({"t":{"close":null}})", K::UnknownVariant},
      {R"([{"Close":null},null])", K::InvalidType},
      {R"([7,null])", K::InvalidType},
      {R"(["Close"])", K::InvalidLength},
      {R"(["SystemInfo"])", K::InvalidLength},
      {R"([])", K::InvalidLength},
      {R"(["Close",null,null])", K::TrailingCharacters},
      {R"("Close")", K::InvalidType},
      {R"(7)", K::InvalidType},
      {R"(true)", K::InvalidType},
      {R"(false)", K::InvalidType},
      {R"(null)", K::InvalidType},
      {R"({"t":"Close"}{"t":"Close"})", K::TrailingCharacters},
      {R"({"t":"Close"} x)", K::TrailingCharacters},
      {"", K::EndOfInput},
      {"   ", K::EndOfInput},
      {R"({"t":"Close")", K::EndOfInput},
      {R"({"t":"Close",})", K::TrailingComma},
      {R"(<xml/>)", K::Syntax},
      {R"({"t":"Close" "c":null})", K::Syntax},
      {R"({"t" "Close"})", K::Syntax},
      {R"({t:"Close"})", K::Syntax},
      {R"({"x":[1,],"t":"Close"})", K::TrailingComma},
      {R"({"x":nul,"t":"Close"})", K::Syntax},
      {R"({"x":"\q","t":"Close"})", K::Syntax},
      {R"({"t":"Close","c":nulL})", K::Syntax},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_failure_kind(c.json), c.kind) << c.json;
  }
}

TEST(Envelope, UnknownVariantListsAllNames) {
  auto result = read_data_detailed(R"({"t":"Nope"})");
  auto* failure = std::get_if<ReadFailure>(&result);
  ASSERT_NE(failure, nullptr);
  // Login has index 0 and ControlPermissionsRemoteModify has 58 in the table of accepted forms, so
  // a list cut short after the first names would fail here.
  EXPECT_NE(failure->description.find("`Login`"), std::string::npos);
  EXPECT_NE(failure->description.find("`ControlPermissionsRemoteModify`"), std::string::npos);
}

TEST(Envelope, FailureCarriesLineAndColumn) {
  // The offending 5 stands on the third line behind seven characters: two spaces, the quoted c,
  // the colon and a space. The expected column is that count of 7, not the digit's one-based place
  // 8, while lines do count from one.
  auto result = read_data_detailed("{\n  \"t\": \"Close\",\n  \"c\": 5\n}");
  auto* failure = std::get_if<ReadFailure>(&result);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->kind, ReadFailureKind::InvalidType);
  EXPECT_EQ(failure->line, 3u);
  EXPECT_EQ(failure->column, 7u);
  // The plain entry point must refuse the same text, only without the details.
  EXPECT_FALSE(read_data("{\n  \"t\": \"Close\",\n  \"c\": 5\n}"));
}

// For example, nested_arrays(3) gives [[[]]], whose innermost array is empty.
std::string nested_arrays(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']');
}

TEST(Envelope, NestsAtMost127Levels) {
  // The message object is level 1 and the content's arrays go on from level 2.
  const std::string text_126 = R"({"t":"SystemInfo","c":"x","k":)" + nested_arrays(300) + "}";
  EXPECT_TRUE(read_ok(text_126)) << "a skipped value takes no budget";
  // A content of `levels` arrays inside the message object.
  auto with_content = [](int levels) {
    // The content comes before the tag, so it has to be kept until the variant is known, and
    // keeping it costs depth. With 126 arrays plus the object the depth is 127, and the refusal
    // comes from Close; one more array makes 128 and fails on depth first.
    return R"({"c":)" + nested_arrays(levels) + R"(,"t":"Close"})";
  };
  EXPECT_EQ(read_failure_kind(with_content(126)), ReadFailureKind::InvalidType)
      << "127 levels are read (and then refused as a content of Close)";
  EXPECT_EQ(read_failure_kind(with_content(127)), ReadFailureKind::NestingTooDeep);
  // A nested content before its own tag is kept too, from the depth where it stands.
  auto nested_kept = [](int levels) {
    // Two objects are open before the arrays start, so 125 arrays reach level 127 and 126 reach
    // 128. The count therefore has to carry on from the outer message and not restart at the kept
    // value.
    return R"({"t":"Mouse","c":{"c":)" + nested_arrays(levels) + R"(,"t":"Refresh"}})";
  };
  EXPECT_EQ(read_failure_kind(nested_kept(125)), ReadFailureKind::InvalidType);
  EXPECT_EQ(read_failure_kind(nested_kept(126)), ReadFailureKind::NestingTooDeep);
}

TEST(Envelope, SkipsAValueOfAnyDepthWithoutRecursion) {
  // Each step opens an object and an array, giving two million nested levels, which would exhaust
  // the call stack of a skipper that recursed.
  const int depth = 1'000'000;
  std::string deep = R"({"x":)";
  for (int i = 0; i < depth; ++i) deep += R"({"a":[)";
  for (int i = 0; i < depth; ++i) deep += "]}";
  deep += R"(,"t":"Close"})";
  EXPECT_TRUE(read_ok(deep));
  // The closing text after the brackets is 13 characters long, so the 20th character from the end
  // is a } within the run of ]} pairs. Without it a ] meets an object that is still open.
  deep.erase(deep.size() - 20, 1);  // unbalance it
  EXPECT_FALSE(read_data(deep));
}

}  // namespace
}  // namespace libkestrio::ipc::testing
