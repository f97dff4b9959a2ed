#pragma once
// CustomAlertDialog: the frame of every dialog (title, content, actions, keys), and common::dialogButton,
// the standard button of its actions. Both are asked for inside a view builder, so a rebuild keeps them.
#include <QFrame>
#include <QIcon>
#include <QMargins>
#include <QPushButton>
#include <functional>
#include <optional>
#include <string>

#include "engine/reactive_view.h"

namespace engine {
class Engine;
}

namespace common {

// Asks for the children of one part of the frame.
using BuildPart = std::function<void(engine::ViewBuilder& ui)>;

struct CustomAlertDialogOptions {
  BuildPart title{};                       // none: no title
  std::optional<QMargins> titlePadding{};  // none: MyTheme::dialogTitlePadding
  BuildPart content{};
  BuildPart actions{};  // none: no actions
  int maxContentWidth = 500;
  std::function<void()> onSubmit{};  // Enter, until Tab is pressed
  std::function<void()> onCancel{};  // Escape
};

// Keys inside the frame: Escape runs onCancel and is always consumed; Enter runs onSubmit and is consumed
// while Tab has not been pressed in this frame and there is an onSubmit, or, after a Tab, while a one-line
// text field has the focus (a field has no action of its own); else (and always in an editable multi-line
// field) it goes to the focused control;
// Tab moves the focus to the next control of the frame. After each build the frame takes the focus on the
// next loop turn unless something inside it has it.
class CustomAlertDialog : public QFrame {
 public:
  CustomAlertDialog();
  ~CustomAlertDialog() override;

  // Holds the title, content and actions parts, which customAlertDialog asks for.
  QWidget* surface() const { return surface_; }
  bool tabPressed() const { return tabPressed_; }

  // Takes the keys of one build.
  void configure(const CustomAlertDialogOptions& options);
  void requestFocusSoon();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool handleKey(QKeyEvent* key);
  // Whether Enter now runs onSubmit.
  bool submitsOnEnter() const;
  // An editable multi-line text field at or above the target inside the frame: Enter is its line break.
  bool takesEnter(QWidget* target) const;
  void focusNextControl();

  QWidget* surface_;
  std::function<void()> onSubmit_;
  std::function<void()> onCancel_;
  bool tabPressed_ = false;
};

// The frame at this place of the builder (made once, brought up to date on each build) with its parts.
CustomAlertDialog* customAlertDialog(engine::ViewBuilder& ui, const CustomAlertDialogOptions& options,
                                     const engine::Key& key = {});

struct DialogButtonOptions {
  std::optional<QIcon> icon{};
  bool isOutline = false;
  QString style{};        // extra style sheet of the label
  QString buttonStyle{};  // merged into a filled button's style; an outlined button ignores it
};

// A button labelled with the translated key; a callback of none disables it. Enter presses it while focused.
class DialogButton : public QPushButton {
 public:
  DialogButton();
  void configure(engine::Engine& window, const std::string& labelKey, std::function<void()> onPressed,
                 const DialogButtonOptions& options);
  bool isOutline() const { return outline_; }

 private:
  std::function<void()> onPressed_;
  bool outline_ = false;
};

DialogButton* dialogButton(engine::Engine& window, const std::string& labelKey, std::function<void()> onPressed,
                           const DialogButtonOptions& options = {});
// The button at this place of the builder, its label, look and callback brought up to date.
DialogButton* dialogButton(engine::ViewBuilder& ui, engine::Engine& window, const std::string& labelKey,
                           std::function<void()> onPressed, const DialogButtonOptions& options = {},
                           const engine::Key& key = {});

// The thin busy bar at this place of the builder, shown while a dialog's request runs.
void dialogProgressBar(engine::ViewBuilder& ui, bool visible);

}  // namespace common
