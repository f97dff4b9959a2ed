/*
 * Pins down the exact text written for floats, strings and keyboard keys, the parts of a message
 * where JSON leaves room for choice or where the input may have no JSON form. Floats and keys go
 * straight to their writers through small helpers that return the appended text, while strings are
 * tested inside whole messages from write_data. Some results are also parsed again to show that
 * the value survives.
 */
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ipc/read_data.h"
#include "ipc/write_data.h"
#include "ipc/write_float.h"
#include "ipc/write_keyboard_key.h"

namespace libkestrio::ipc {
namespace {

std::string float_text(float value) {
  std::string out;
  write_float(out, value);
  return out;
}

// Digits are the shortest that identify the float, so 123456789.0f, stored as 123456792, prints as
// 12345679 padded with a zero. A whole number keeps ".0". Plain notation covers 0.000001 up to
// 1e12; 1e-7 and 1e13 already take an exponent, which has no plus sign. The sign of negative zero
// is kept, and values that are not finite become null.
TEST(WriteFloat, LayoutOfShortestDigits) {
  const struct {
    float value;
    const char* expected;
  } cases[] = {
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {1.0f, "1.0"},
      {2.0f, "2.0"},
      {-2.5f, "-2.5"},
      {0.5f, "0.5"},
      {12.5f, "12.5"},
      {0.1f, "0.1"},
      {0.001f, "0.001"},
      {0.000001f, "0.000001"},
      {0.0000001f, "1e-7"},
      {0.00000015f, "1.5e-7"},
      {1234567.0f, "1234567.0"},
      {123456789.0f, "123456790.0"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e13"},
      {1e14f, "1e14"},
      {1.5e20f, "1.5e20"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(float_text(test.value), test.expected) << test.expected;
  }
}

TEST(WriteFloat, EveryTextReadsBackAsTheSameFloat) {
  // These sit where digits are easily lost: a subnormal, 16777217 which a float rounds to
  // 16777216, and values just inside the limits of plain notation, such as 8.5e12, or just
  // outside, such as 9.999999e-7.
  for (float value : {0.3f, 1.0f / 3.0f, 7.006492e-45f, 16777217.0f, 9.999999e-7f, 4.2e-6f, 8.5e12f}) {
    const std::string text = float_text(value);
    // No tested value is zero, so a parse that fails and leaves this untouched shows up as a
    // mismatch.
    float read = 0;
    std::from_chars(text.data(), text.data() + text.size(), read);
    EXPECT_EQ(read, value) << text;
  }
}

TEST(WriteFloat, CursorCoordinatesThatAreNotFiniteAreNull) {
  // JSON has no NaN or infinity, so a coordinate without a finite value must still leave a
  // well-formed message.
  const Cursor cursor{std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 0, 0, ""};
  EXPECT_EQ(write_data(data::Whiteboard{"w", cursor}),
            R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":{"t":"Cursor","x":null,"y":null,"argb":0,"btns":0,"text":""}}]})");
}

TEST(WriteText, EscapesExactlyQuoteBackslashAndControls) {
  const std::string text = "q\" b\\ t\t n\n r\r f\f b\b \x01 \x1b \x1f \x7f / é 😀";
  EXPECT_EQ(write_data(data::Theme{text}),
            "{\"t\":\"Theme\",\"c\":\"q\\\" b\\\\ t\\t n\\n r\\r f\\f b\\b \\u0001 \\u001b \\u001f \x7f / é 😀\"}");
  // The explicit length keeps the zero byte in the string; built from the literal alone it would
  // end after "a".
  EXPECT_EQ(write_data(data::Theme{std::string("a\0b", 3)}), R"({"t":"Theme","c":"a\u0000b"})");
}

TEST(WriteText, InvalidUtf8BecomesReplacementCharactersSoThePeerReadsIt) {
  const std::string replacement = "\xEF\xBF\xBD";
  // 0xff can never occur in UTF-8, and 0xc3 opens a two-byte character whose second byte is
  // missing. Each turns into one replacement character, and the space after 0xc3 is not swallowed.
  const std::string written = write_data(data::Theme{"a\xff b\xc3 c"});
  EXPECT_EQ(written, "{\"t\":\"Theme\",\"c\":\"a" + replacement + " b" + replacement + " c\"}");
  EXPECT_EQ(read_data(written), Data{data::Theme{"a" + replacement + " b" + replacement + " c"}});
  // Map keys need the same repair as values; 0x80 is a continuation byte with nothing to continue.
  data::Options options{TextMap{{"k\x80", "v"}}};
  EXPECT_EQ(write_data(options), "{\"t\":\"Options\",\"c\":{\"k" + replacement + "\":\"v\"}}");
}

// The 80 keys without data, in their order.
const std::vector<std::string> kKeyNames = {
    "Alt", "Backspace", "CapsLock", "Command", "Control", "Delete", "DownArrow", "End", "Escape",
    "F1", "F10", "F11", "F12", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "Home", "LeftArrow",
    "Meta", "Option", "PageDown", "PageUp", "Return", "RightArrow", "Shift", "Space", "Super", "Tab",
    "UpArrow", "Windows", "Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4", "Numpad5",
    "Numpad6", "Numpad7", "Numpad8", "Numpad9", "Cancel", "Clear", "Pause", "Kana", "Hangul",
    "Junja", "Final", "Hanja", "Kanji", "Convert", "Select", "Print", "Execute", "Snapshot",
    "Insert", "Help", "Sleep", "Separator", "VolumeUp", "VolumeDown", "Mute", "Scroll", "NumLock",
    "RWin", "Apps", "Multiply", "Add", "Subtract", "Decimal", "Divide", "Equals", "NumpadEnter",
    "RightShift", "RightControl", "RightAlt"};

std::string key_json(const KeyboardKey& key) {
  std::string out;
  write_keyboard_key(out, key);
  return out;
}

std::string key_text(const KeyboardKey& key) {
  std::string out;
  format_keyboard_key(key, out);
  return out;
}

TEST(WriteKeyboardKey, EveryNamedKeyInOrder) {
  ASSERT_EQ(kKeyNames.size(), 80u);
  for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
    // The index is cast to the enum, so inserting or moving an enumerator shifts the later names
    // and fails from that index on.
    const auto key = KeyboardKey::named(static_cast<KeyboardKeyName>(i));
    EXPECT_EQ(key_json(key), "\"" + kKeyNames[i] + "\"") << i;
    EXPECT_EQ(key_text(key), kKeyNames[i]) << i;
  }
}

TEST(WriteKeyboardKey, LayoutAndRawCarryTheirData) {
  const struct {
    KeyboardKey key;
    const char* json;
    const char* text;
  } cases[] = {
      {KeyboardKey::layout(U'a'), R"({"Layout":"a"})", "Layout('a')"},
      {KeyboardKey::layout(U'"'), R"({"Layout":"\""})", "Layout('\"')"},
      {KeyboardKey::layout(U'\''), R"({"Layout":"'"})", R"(Layout('\''))"},
      {KeyboardKey::layout(U'\n'), R"({"Layout":"\n"})", R"(Layout('\n'))"},
      {KeyboardKey::layout(U'\x1b'), R"({"Layout":"\u001b"})", R"(Layout('\u{1b}'))"},
      {KeyboardKey::layout(U'é'), R"({"Layout":"é"})", "Layout('é')"},
      {KeyboardKey::layout(U'😀'), "{\"Layout\":\"\xf0\x9f\x98\x80\"}", "Layout('😀')"},
      {KeyboardKey::raw(0), R"({"Raw":0})", "Raw(0)"},
      {KeyboardKey::raw(36), R"({"Raw":36})", "Raw(36)"},
      {KeyboardKey::raw(65535), R"({"Raw":65535})", "Raw(65535)"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(key_json(test.key), test.json);
    EXPECT_EQ(key_text(test.key), test.text);
  }
}

TEST(WriteKeyboardKey, NonScalarLayoutCharacterBecomesReplacement) {
  // 0xd800 is a surrogate and 0x110000 is one past the last code point, so neither has a UTF-8
  // encoding.
  EXPECT_EQ(key_json(KeyboardKey::layout(0xd800)), "{\"Layout\":\"\xef\xbf\xbd\"}");
  EXPECT_EQ(key_json(KeyboardKey::layout(0x110000)), "{\"Layout\":\"\xef\xbf\xbd\"}");
}

}  // namespace
}  // namespace libkestrio::ipc
