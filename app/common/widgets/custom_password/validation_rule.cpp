/*
 * Implements the rules for passwords and IDs, each with a test and a translated name, and the two
 * lists that combine them. failedRuleNames runs a list over a text and joins the names of the
 * rules that fail.
 */
#include "common/widgets/custom_password/validation_rule.h"

#include <QStringView>

namespace common {

namespace {

// Searching goes on after the inserted text, so a replacement is not itself replaced. from must
// not be empty, or the loop would never end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Works on whole code points, so a letter stored as a surrogate pair is tested as one character.
// An empty text gives false.
template <typename Test>
bool anyCodePoint(const QString& text, Test test) {
  for (char32_t c : text.toUcs4()) {
    if (test(c)) return true;
  }
  return false;
}

}  // namespace

std::string LengthRangeValidationRule::name(const Translator& tr) const {
  return replaceAll(replaceAll(tr("length %min% to %max%"), "%min%", std::to_string(min_)), "%max%",
                    std::to_string(max_));
}

// Both limits are allowed. The size counts UTF-16 units, so a character outside the basic plane
// counts as two.
bool LengthRangeValidationRule::validate(const QString& text) const { return text.size() >= min_ && text.size() <= max_; }

// Empty text fails even if the pattern, like the one for allowed characters, would match it.
bool RegexValidationRule::validate(const QString& text) const { return !text.isEmpty() && pattern_.match(text).hasMatch(); }

std::string MinCharactersValidationRule::name(const Translator& tr) const { return tr("length>=") + std::to_string(min_); }

bool DigitValidationRule::validate(const QString& text) const {
  return anyCodePoint(text, [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

bool UppercaseValidationRule::validate(const QString& text) const {
  // The second test rules out characters without case, such as '5', which both conversions leave
  // unchanged.
  return anyCodePoint(text, [](char32_t c) { return QChar::toUpper(c) == c && QChar::toLower(c) != c; });
}

bool LowercaseValidationRule::validate(const QString& text) const {
  return anyCodePoint(text, [](char32_t c) { return QChar::toLower(c) == c && QChar::toUpper(c) != c; });
}

ValidationRules permanentPasswordRules() {
  return {std::make_shared<DigitValidationRule>(), std::make_shared<UppercaseValidationRule>(),
          std::make_shared<LowercaseValidationRule>(), std::make_shared<MinCharactersValidationRule>(8)};
}

ValidationRules changeIdRules() {
  return {std::make_shared<RegexValidationRule>("starts with a letter", QStringLiteral("^[a-zA-Z]")),
          std::make_shared<LengthRangeValidationRule>(6, 16),
          std::make_shared<RegexValidationRule>("allowed characters", QStringLiteral("^[\\w-]*$"))};
}

// An empty result means that every rule passed. With changeIdRules, "1ab" fails on its first
// character and its length, giving two names in the order of the list.
std::string failedRuleNames(const ValidationRules& rules, const QString& text, const Translator& tr) {
  std::string names;
  for (const auto& rule : rules) {
    if (rule->validate(text)) continue;
    if (!names.empty()) names += ", ";
    names += rule->name(tr);
  }
  return names;
}

}  // namespace common
