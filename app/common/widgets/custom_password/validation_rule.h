#pragma once
// Text rules shown as chips under a field: each has a display name and a test of a text.
// Lengths count UTF-16 code units; case tests map each code point without regard to the locale.
#include <QRegularExpression>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace common {

using Translator = std::function<std::string(const std::string&)>;

class ValidationRule {
 public:
  virtual ~ValidationRule() = default;
  virtual std::string name(const Translator& tr) const = 0;
  virtual bool validate(const QString& text) const = 0;
};

class LengthRangeValidationRule : public ValidationRule {
 public:
  LengthRangeValidationRule(int min, int max) : min_(min), max_(max) {}
  std::string name(const Translator& tr) const override;
  bool validate(const QString& text) const override;

 private:
  int min_;
  int max_;
};

// Not empty and holding a match of the pattern.
class RegexValidationRule : public ValidationRule {
 public:
  RegexValidationRule(std::string nameKey, const QString& pattern) : nameKey_(std::move(nameKey)), pattern_(pattern) {}
  std::string name(const Translator& tr) const override { return tr(nameKey_); }
  bool validate(const QString& text) const override;

 private:
  std::string nameKey_;
  QRegularExpression pattern_;
};

class MinCharactersValidationRule : public ValidationRule {
 public:
  explicit MinCharactersValidationRule(int min) : min_(min) {}
  std::string name(const Translator& tr) const override;
  bool validate(const QString& text) const override { return text.size() >= min_; }

 private:
  int min_;
};

class DigitValidationRule : public ValidationRule {
 public:
  std::string name(const Translator& tr) const override { return tr("digit"); }
  bool validate(const QString& text) const override;
};

class UppercaseValidationRule : public ValidationRule {
 public:
  std::string name(const Translator& tr) const override { return tr("uppercase"); }
  bool validate(const QString& text) const override;
};

class LowercaseValidationRule : public ValidationRule {
 public:
  std::string name(const Translator& tr) const override { return tr("lowercase"); }
  bool validate(const QString& text) const override;
};

using ValidationRules = std::vector<std::shared_ptr<ValidationRule>>;

// Digit, upper case, lower case, at least 8.
ValidationRules permanentPasswordRules();
// Starts with a letter, 6 to 16 long, letters, digits, "_" and "-" only.
ValidationRules changeIdRules();

// The names of the rules the text fails, in rule order, joined with ", "; empty when it passes all.
std::string failedRuleNames(const ValidationRules& rules, const QString& text, const Translator& tr);

}  // namespace common
