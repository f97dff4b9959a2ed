#pragma once
// The text a field edits, kept outside the field so that a dialog's rebuild keeps what was typed, the cursor
// and the focus. Listeners hear every change of the text; reading the text does not make a view depend on it.
#include <QLineEdit>
#include <memory>
#include <string>

#include "engine/reactive.h"

namespace common {

class TextController : public engine::ChangeNotifier, public std::enable_shared_from_this<TextController> {
 public:
  explicit TextController(std::string text = {}) : text_(std::move(text)), cursor_(static_cast<int>(text_.size())) {}
  const std::string& text() const { return text_; }
  void setText(std::string text);
  int cursor() const { return cursor_; }
  bool focused() const { return focused_; }

  // Keeps the line edit and this controller in step for as long as the line edit lives; the line edit takes
  // the text, the cursor and the focus the controller holds. The controller must be held by a shared pointer;
  // the line edit keeps it alive.
  void bind(QLineEdit* edit);

 private:
  std::string text_;
  int cursor_ = 0;
  bool focused_ = false;
};

}  // namespace common
