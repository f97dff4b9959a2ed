/*
 * Checks how an ID is turned into its display form and back: numeric text is split into groups of
 * three characters, other text comes back as given, and spaces can be taken out again. A table of
 * input and expected output feeds one parameterised test, which runs each row through both the
 * std::string and the QString overload, so the two have to agree. The reverse direction has a
 * small test of its own.
 */
#include "common/formatter/id_formatter.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* input;
  const char* shown;
};

// Found by argument-dependent lookup, so it has to stay in the namespace of Case. Without it a
// failing row would be reported as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.input << '"'; }

class FormatIdTest : public testing::TestWithParam<Case> {};

TEST_P(FormatIdTest, ShowsTheDisplayForm) {
  EXPECT_EQ(id_formatter::formatID(std::string(GetParam().input)), GetParam().shown);
  EXPECT_EQ(id_formatter::formatID(QString(GetParam().input)).toStdString(), GetParam().shown);
}

// Grouping counts characters, so prefixes and signs take up places: "0xffffffffffffffff" has 18
// characters and gives six groups, the first being "0xf". One more digit no longer fits 64 bits
// and the text stays whole.
INSTANTIATE_TEST_SUITE_P(Ids, FormatIdTest,
                         testing::Values(
                             // Decimal IDs group by three from the right, whatever blanks came in.
                             Case{"", ""}, Case{"1", "1"}, Case{"123", "123"}, Case{"1234", "1 234"},
                             Case{"123456", "123 456"}, Case{"123456789", "123 456 789"},
                             Case{"1234567890", "1 234 567 890"}, Case{"1 23 4567 890", "1 234 567 890"},
                             Case{"123 456 789", "123 456 789"},
                             // The relay marker stays on the last group.
                             Case{"123456789/r", "123 456 789/r"}, Case{"123456789\\r", "123 456 789\\r"},
                             Case{"12/r", "12/r"}, Case{"1234 /r", "1 234/r"}, Case{"/r", "/r"},
                             Case{"123456789/R", "123456789/R"}, Case{"123/r/r", "123/r/r"},
                             // Anything else is returned as given, blanks included.
                             Case{"ab cd", "ab cd"}, Case{"my-host.local", "my-host.local"},
                             Case{"12a456", "12a456"}, Case{" ", " "}, Case{"1234\t5", "1234\t5"},
                             // Decimal values beyond the signed 64-bit range are not numeric.
                             Case{"12345678901234567890", "12345678901234567890"},
                             Case{"1234 5678 9012 3456 7890", "1234 5678 9012 3456 7890"},
                             Case{"9223372036854775807", "9 223 372 036 854 775 807"},
                             Case{"9223372036854775808", "9223372036854775808"},
                             Case{"-9223372036854775808", "-9 223 372 036 854 775 808"},
                             Case{"-9223372036854775809", "-9223372036854775809"},
                             // Signs and hexadecimal count as numeric and are grouped by characters.
                             Case{"-12345", "-12 345"}, Case{"+1234", "+1 234"}, Case{"0xAB", "0 xAB"},
                             Case{"0Xff12", "0Xf f12"}, Case{"-0x1f", "-0 x1f"},
                             Case{"0xffffffffffffffff", "0xf fff fff fff fff fff"},
                             Case{"0x1ffffffffffffffff", "0x1ffffffffffffffff"}, Case{"0x", "0x"},
                             Case{"-", "-"}, Case{"+", "+"}, Case{"0xg1", "0xg1"}, Case{"--12", "--12"}));

TEST(TrimIdTest, RemovesBlanksOnly) {
  EXPECT_EQ(id_formatter::trimID(std::string("1 234 567 890/r")), "1234567890/r");
  // Spaces go wherever they stand, at the ends and in the middle, but the tab stays.
  EXPECT_EQ(id_formatter::trimID(std::string(" a\tb \\r ")), "a\tb\\r");
  EXPECT_EQ(id_formatter::trimID(QString("12 3")).toStdString(), "123");
  EXPECT_EQ(id_formatter::trimID(std::string()), "");
}

}  // namespace
