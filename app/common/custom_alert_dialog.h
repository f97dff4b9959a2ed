#pragma once
// CustomAlertDialog: the frame of every dialog (title, content, actions, keys), and common::dialogButton,
// the standard button of its actions.
#include <QFrame>
#include <QIcon>
#include <QMargins>
#include <QPushButton>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace common {

struct CustomAlertDialogOptions {
  QWidget* title = nullptr;
  std::optional<QMargins> titlePadding;  // none: MyTheme::dialogTitlePadding
  QWidget* content = nullptr;
  std::vector<QWidget*> actions;
  int maxContentWidth = 500;
  std::function<void()> onSubmit;  // Enter, until Tab is pressed
  std::function<void()> onCancel;  // Escape
};

// Keys inside the frame: Escape runs onCancel and is always consumed; Enter runs onSubmit and is consumed
// while Tab has not been pressed in this frame and there is an onSubmit, else it goes to the focused control;
// Tab moves the focus to the next control of the frame. The frame takes the focus on the next loop turn
// unless something inside it has it.
class CustomAlertDialog : public QFrame {
 public:
  explicit CustomAlertDialog(CustomAlertDialogOptions options, QWidget* parent = nullptr);
  ~CustomAlertDialog() override;

  QWidget* content() const { return options_.content; }
  const std::vector<QWidget*>& actions() const { return options_.actions; }
  bool tabPressed() const { return tabPressed_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool handleKey(QKeyEvent* key);
  void focusNextControl();

  CustomAlertDialogOptions options_;
  bool tabPressed_ = false;
};

struct DialogButtonOptions {
  std::optional<QIcon> icon;
  bool isOutline = false;
  QString style;        // style sheet of the label
  QString buttonStyle;  // merged into a filled button's style; an outlined button ignores it
};

// A button labelled with the translated key; a callback of none disables it. Enter presses it while focused.
QPushButton* dialogButton(engine::Engine& window, const std::string& labelKey, std::function<void()> onPressed,
                          DialogButtonOptions options = {});

}  // namespace common
