/*
 * Runs tables of texts through the password and id rules with failedRuleNames and compares the
 * joined names of the rules that fail. The names pass through identity, so the expected strings
 * are the untranslated keys. The later tests take single rules and fix how a name is combined with
 * its numbers and that lengths are counted in UTF-16 units.
 */
#include <gtest/gtest.h>

#include "common/widgets/custom_password/validation_rule.h"

namespace {

std::string identity(const std::string& key) { return key; }

struct RuleCase {
  QString text;
  // Names of the failed rules in rule order, joined with ", "; empty when the text passes them
  // all.
  std::string failed;
};

TEST(ValidationRuleTest, PermanentPasswordRulesNameWhatFailsInRuleOrder) {
  const common::ValidationRules rules = common::permanentPasswordRules();
  const std::vector<RuleCase> cases = {
      {"Abcdefg", "digit, length>=8"},
      {"abcdefg1", "uppercase"},
      {"ABCDEFG1", "lowercase"},
      {"Abcdefg1", ""},
      {"", "digit, uppercase, lowercase, length>=8"},
      {"12345678!", "uppercase, lowercase"},   // no letters: neither case
      {QString::fromUtf8("Ärger123"), ""},      // case of a letter beyond ASCII
      {QString::fromUtf8("ß1234567"), "uppercase, lowercase"},  // no one-letter upper form: neither case
      {QString::fromUtf8("日本語日本語日1A"), "lowercase"},  // ideographs have no case
      {QString::fromUtf8("Ab1\U0001F600\U0001F600\U0001F600"), ""},  // three emoji are six UTF-16 units
      {QString::fromUtf8("\U00010428\U00010400xxxx1"), ""},  // Deseret letters: case over code points
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::failedRuleNames(rules, c.text, identity), c.failed) << c.text.toStdString();
  }
}

TEST(ValidationRuleTest, ChangeIdRules) {
  const common::ValidationRules rules = common::changeIdRules();
  // The lengths sit on the edges of the range: five letters fail, sixteen pass and seventeen fail.
  // An empty text fails all three rules, the allowed characters included.
  const std::vector<RuleCase> cases = {
      {"", "starts with a letter, length 6 to 16, allowed characters"},
      {"1abcdef", "starts with a letter"},
      {"abcde", "length 6 to 16"},
      {"abcdefghijklmnop", ""},
      {"abcdefghijklmnopq", "length 6 to 16"},
      {"ab_c-d9", ""},
      {"ab cdef", "allowed characters"},
      {"ab.cdef", "allowed characters"},
      {QString::fromUtf8("abcdéf"), "allowed characters"},  // \w is ASCII only
      {QString::fromUtf8("éabcdef"), "starts with a letter, allowed characters"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::failedRuleNames(rules, c.text, identity), c.failed) << c.text.toStdString();
  }
}

TEST(ValidationRuleTest, NamesAreTranslatedWithTheirNumbers) {
  auto tr = [](const std::string& key) { return "<" + key + ">"; };
  EXPECT_EQ(common::LengthRangeValidationRule(6, 16).name(tr), "<length 6 to 16>");
  // The number follows the translated name, so "<length>=>" is joined with "8", while the numbers
  // of the range above end up inside the translated text.
  EXPECT_EQ(common::MinCharactersValidationRule(8).name(tr), "<length>=>8");
  EXPECT_EQ(common::RegexValidationRule("starts with a letter", "^a").name(tr), "<starts with a letter>");
  EXPECT_EQ(common::DigitValidationRule().name(tr), "<digit>");
}

TEST(ValidationRuleTest, LengthCountsUtf16Units) {
  common::LengthRangeValidationRule rule(2, 2);
  // One emoji is a surrogate pair, two units, and so meets a length of exactly 2; é is a single
  // unit and falls short.
  EXPECT_TRUE(rule.validate(QString::fromUtf8("\U0001F600")));
  EXPECT_FALSE(rule.validate(QString::fromUtf8("é")));
  EXPECT_FALSE(common::RegexValidationRule("any", ".*").validate("")) << "an empty text never satisfies a pattern";
}

}  // namespace
