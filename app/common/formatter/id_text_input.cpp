#include "common/formatter/id_text_input.h"

#include <QValidator>
#include <algorithm>

#include "common/formatter/id_formatter.h"

namespace common {
namespace {

// Runs the edit hook on every change of a line edit. The line edit hands over only the new text and cursor,
// so the validator remembers the text it last let through as the old value.
class IDFormattingValidator : public QValidator {
 public:
  explicit IDFormattingValidator(QLineEdit* edit) : QValidator(edit), shown_(edit->text()) {}

  State validate(QString& input, int& position) const override {
    TextEditingValue before{.text = shown_, .selectionBase = position, .selectionExtent = position};
    TextEditingValue after{.text = input, .selectionBase = position, .selectionExtent = position};
    TextEditingValue shown = IDTextInputFormatter::formatEditUpdate(before, after);
    input = shown.text;
    position = shown.selectionExtent;
    shown_ = shown.text;
    return Acceptable;
  }

 private:
  mutable QString shown_;
};

}  // namespace

TextEditingValue IDTextInputFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                        const TextEditingValue& newValue) {
  if (newValue.text.isEmpty()) {
    TextEditingValue out = newValue;
    out.text.clear();
    return out;
  }
  if (newValue.text == oldValue.text) return newValue;
  const int following = static_cast<int>(newValue.text.size()) - newValue.selectionExtent;
  QString formatted = id_formatter::formatID(newValue.text);
  const int length = static_cast<int>(formatted.size());
  const int offset = std::clamp(length - following, 0, length);
  return {.text = formatted, .selectionBase = offset, .selectionExtent = offset, .composing = newValue.composing};
}

void IDTextInputFormatter::install(QLineEdit* edit) { edit->setValidator(new IDFormattingValidator(edit)); }

std::string IDTextEditingController::id() const { return id_formatter::trimID(text()); }

void IDTextEditingController::setId(const std::string& value) { setText(id_formatter::formatID(value)); }

}  // namespace common
