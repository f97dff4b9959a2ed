/*
 * Checks UTF-8 validation, repair and character counting against a table of byte strings.
 */
#include "lib/utf8.h"

#include <gtest/gtest.h>

namespace tov_common::lib {
namespace {

TEST(Utf8Test, InvalidSequencesAreRejectedAndReplaced) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string replaced;
  };
  const std::string r = "\xEF\xBF\xBD";
  // A cut-off but so far valid sequence becomes one replacement, as F0 9F 98 before z; bytes that
  // cannot begin or continue a character get one each, so ED A0 80 gives three.
  const Case cases[] = {
      {"ascii", "abc", "abc"},
      {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone continuation", "a\x80" "b", "a" + r + "b"},
      {"overlong", "\xC0\xAF", r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"truncated at end", "a\xE2\x82", "a" + r},
      {"truncated before ascii", "\xF0\x9F\x98z", r + "z"},
  };
  for (const Case& c : cases) {
    // A string is valid exactly when repair leaves it unchanged.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.replaced) << c.name;
    EXPECT_EQ(to_valid_utf8(c.bytes), c.replaced) << c.name;
  }
  EXPECT_EQ(utf8_length("a\xC3\xA9\xE2\x82\xAC"), 3u);
}

}  // namespace
}  // namespace tov_common::lib
