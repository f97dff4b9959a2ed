// The pull reader beneath every content reader: numbers, strings, skipping, the budget.
#include <gtest/gtest.h>

#include <string>

#include "ipc/json_reader.h"

namespace libkestrio::ipc {
namespace {

using Kind = JsonNumber::Kind;

// Drives JsonReader directly, with no message around the text, so that a fault in numbers,
// strings, skipping or nesting shows up here before it blurs the message tests. Most cases build a
// new reader, make one call, and on success also check that the input was used up. The nesting
// test instead keeps one reader through two rounds, because it checks state that has to be
// restored.
struct NumberCase {
  std::string text;
  Kind kind;
  double value;  // the number as a double, for every kind
};

TEST(JsonReader, NumbersTakeTheirKinds) {
  // With 330 zeros after the point the following 1 is worth 1e-331, well below the smallest
  // positive double of about 4.9e-324.
  const std::string zeros(330, '0');
  // Integers keep an exact kind as long as they fit 64 bits and become Real one step beyond, on
  // both sides. The last case must apply the exponent before deciding on zero: 1e-331 times 1e300
  // is 1e-31.
  const std::vector<NumberCase> cases = {
      {"0", Kind::Unsigned, 0},
      {"18446744073709551615", Kind::Unsigned, 18446744073709551615.0},
      {"18446744073709551616", Kind::Real, 18446744073709551616.0},
      {"-1", Kind::Signed, -1},
      {"-9223372036854775808", Kind::Signed, -9223372036854775808.0},
      {"-9223372036854775809", Kind::Real, -9223372036854775809.0},
      {"-0", Kind::Real, -0.0},
      {"1.5", Kind::Real, 1.5},
      {"1e2", Kind::Real, 100},
      {"-2.5E-3", Kind::Real, -0.0025},
      {"1e-400", Kind::Real, 0},
      // Spellings of one value below the double range all read as zero.
      {"1e-331", Kind::Real, 0},
      {"0." + zeros + "1e1", Kind::Real, 0},
      {"-0." + zeros + "1", Kind::Real, -0.0},
      {"0." + zeros + "1e300", Kind::Real, 1e-31},
  };
  for (const auto& c : cases) {
    JsonReader reader(c.text);
    JsonNumber number;
    ASSERT_TRUE(reader.read_number(number)) << c.text;
    EXPECT_EQ(number.kind, c.kind) << c.text;
    switch (number.kind) {
      // As doubles, UINT64_MAX and the number after it are equal, so it is the check of the kind
      // above that tells those two cases apart.
      case Kind::Unsigned: EXPECT_EQ(static_cast<double>(number.unsigned_value), c.value); break;
      case Kind::Signed: EXPECT_EQ(static_cast<double>(number.signed_value), c.value); break;
      case Kind::Real: EXPECT_EQ(number.real_value, c.value) << c.text; break;
    }
    EXPECT_TRUE(reader.at_end()) << c.text;
  }
  // Too large is an error although too small is zero: 330 zeros and then 1e700 come to 1e369,
  // above the double maximum of about 1.8e308. The last exponent has too many digits for a 64-bit
  // integer and must not wrap round.
  for (const std::string& bad : {std::string("-"), std::string("01"), std::string("1."),
                                 std::string("1e"), std::string("1e+"), std::string(".5"),
                                 std::string("-a"), std::string("1e400"), std::string("-1e400"),
                                 "0." + zeros + "1e700", std::string("0.001e99999999999999999999")}) {
    JsonReader reader(bad);
    JsonNumber number;
    EXPECT_FALSE(reader.read_number(number)) << bad;
  }
}

TEST(JsonReader, StringsDecodeInTextAndByteModes) {
  struct StringCase {
    std::string text;
    std::string as_text;  // empty when refused as text
    std::string as_bytes;
  };
  // Byte mode accepts what text mode refuses: a raw tab, and a lone surrogate, which is written as
  // a three-byte sequence. 0xDC00, for instance, becomes ED B0 80.
  const std::vector<StringCase> cases = {
      {R"("plain")", "plain", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u20ac")", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\"tab\there\"", "", "tab\there"},
      {R"("\udc00")", "", "\xED\xB0\x80"},
      {R"("x\ud800")", "", "x\xED\xA0\x80"},
      {R"("\ud800\"")", "", "\xED\xA0\x80\""},
  };
  for (const auto& c : cases) {
    std::string_view value;
    JsonReader text_reader(c.text);
    EXPECT_EQ(text_reader.read_string(StringMode::Text, value), !c.as_text.empty()) << c.text;
    if (!c.as_text.empty()) {
      EXPECT_EQ(value, c.as_text) << c.text;
    }
    JsonReader bytes_reader(c.text);
    ASSERT_TRUE(bytes_reader.read_string(StringMode::Bytes, value)) << c.text;
    EXPECT_EQ(value, c.as_bytes) << c.text;
    EXPECT_TRUE(bytes_reader.at_end());
  }
  for (const char* bad : {R"("\ud800\u0041")", R"("\x")", R"("\u12")", R"("open)", R"("\)"}) {
    std::string_view value;
    JsonReader text_reader(bad);
    EXPECT_FALSE(text_reader.read_string(StringMode::Text, value)) << bad;
    JsonReader bytes_reader(bad);
    EXPECT_FALSE(bytes_reader.read_string(StringMode::Bytes, value)) << bad;
  }
}

TEST(JsonReader, SkipsWellFormedValuesOnly) {
  for (const char* good : {"null", "true", "-1.5e3", R"("a\u12ZZ")", "[]", "{}",
                           R"([1,[2,{"a":[{}]}],"x"])", R"({"a":{"b":{"c":[]}}})",
                           R"("\udc00")", R"( [ 1 , { "k" : null } ] )"}) {
    JsonReader reader(good);
    const bool skipped = reader.skip_value();
    if (std::string_view(good) == R"("a\u12ZZ")") {
      EXPECT_FALSE(skipped) << "a \\u escape needs four hex digits";
      continue;
    }
    EXPECT_TRUE(skipped) << good;
    // Skipping may stop right behind the value, so the trailing space of the last entry is taken
    // here before the end is checked.
    reader.skip_whitespace();
    EXPECT_TRUE(reader.at_end()) << good;
  }
  // Skipped strings follow the text rule for control characters, so the raw tab is refused here
  // although byte mode would take it.
  for (const char* bad : {"[1,]", R"({"a":1,})", "[1 2]", R"({"a" 1})", R"({1:2})", "[",
                          "{\"a\":", "\"a\tb\"", "nul", "tru", "[}", "{]", R"("\q")", "+1", ""}) {
    JsonReader reader(bad);
    EXPECT_FALSE(reader.skip_value()) << bad;
  }
}

TEST(JsonReader, NestingBudgetIsTakenAndGivenBack) {
  // 127 levels open and close; the budget is whole again afterwards.
  const std::string levels_127 = std::string(127, '[') + std::string(127, ']');
  // The second half opens another 127 levels on the same reader, which fails at once if closing
  // the first half gave nothing back.
  const std::string twice = levels_127 + levels_127;
  JsonReader reader(twice);
  for (int round = 0; round < 2; ++round) {
    for (int level = 0; level < 127; ++level) ASSERT_TRUE(reader.begin_array()) << level;
    for (int level = 0; level < 127; ++level) {
      bool first = true;
      bool has = true;
      // Reaching the end of an array is a success with has set to false; it starts as true so that
      // the change must come from the call.
      ASSERT_TRUE(reader.next_element(first, has));
      EXPECT_FALSE(has);
    }
  }
  const std::string levels_128(128, '[');
  JsonReader deeper(levels_128);
  // Nothing is closed here, so the whole budget stays in use and the 128th bracket is refused.
  for (int level = 0; level < 127; ++level) ASSERT_TRUE(deeper.begin_array());
  EXPECT_FALSE(deeper.begin_array());
  EXPECT_EQ(deeper.failure().kind, ReadFailureKind::NestingTooDeep);
}

}  // namespace
}  // namespace libkestrio::ipc
