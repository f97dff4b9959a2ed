#pragma once
// The ID field's controller and its input formatter: the field shows the grouped display form while the
// controller's id is the raw ID, and every edit is regrouped with the cursor kept in front of the same
// characters that followed it.
#include <QLineEdit>
#include <string>

#include "common/widgets/text_controller.h"

namespace common {

// A text range in characters of the field's text; -1/-1 means none.
struct TextRange {
  int start = -1;
  int end = -1;
  bool operator==(const TextRange&) const = default;
};

// A field's text with its selection (base is the fixed end, extent the moving one) and composing range.
struct TextEditingValue {
  QString text;
  int selectionBase = 0;
  int selectionExtent = 0;
  TextRange composing{};
  bool operator==(const TextEditingValue&) const = default;
};

class IDTextInputFormatter {
 public:
  // The edit hook: the value the field shows after an edit from oldValue to newValue.
  static TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue);
  // Makes this formatter the only formatter of the line edit (it replaces any validator).
  static void install(QLineEdit* edit);
};

class IDTextEditingController : public TextController {
 public:
  explicit IDTextEditingController(std::string text = {}) : TextController(std::move(text)) {}
  // The field's text without blanks.
  std::string id() const;
  // Shows the display form of the value.
  void setId(const std::string& value);
};

}  // namespace common
