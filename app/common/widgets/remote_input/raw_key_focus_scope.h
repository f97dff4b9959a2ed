#pragma once
// RawKeyFocusScope: takes the keyboard focus around the remote view and hands every key to the session's input
// model; no key travels further (no shortcut, no focus change by Tab).
#include <QWidget>
#include <functional>

namespace models {
class InputModel;
}

namespace remote_input {

class RawKeyFocusScope : public QWidget {
 public:
  RawKeyFocusScope(models::InputModel& inputModel, QWidget* child, std::function<void(bool)> onFocusChange);
  QWidget* child() const { return child_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  models::InputModel& input_;
  QWidget* child_;
  std::function<void(bool)> onFocusChange_;
};

}  // namespace remote_input
