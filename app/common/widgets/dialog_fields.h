#pragma once
// The input fields of dialogs: the labelled text field, the password field with its eye, the code field that
// reports each change, and its two validators (six-digit second-factor codes, six-character e-mail codes).
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/widgets/text_controller.h"

namespace engine {
class Engine;
}

namespace common {

enum class KeyboardType { text, number, visiblePassword };
// Rewrites an edited text, e.g. drops what may not be typed.
using InputFormatter = std::function<QString(const QString&)>;
QString digitsOnly(const QString& text);

struct DialogTextFieldOptions {
  std::string title{};  // the floating label, already translated
  std::string hintText{};
  bool obscureText = false;
  std::optional<std::string> errorText{};
  std::string helperText{};
  std::optional<QIcon> prefixIcon{};
  QWidget* suffixIcon = nullptr;
  std::shared_ptr<TextController> controller{};
  KeyboardType keyboardType = KeyboardType::text;
  InputFormatter inputFormatter{};
  std::optional<int> maxLength{};
  bool autoFocus = true;  // asks for focus when shown
};

class DialogTextField : public QWidget {
 public:
  explicit DialogTextField(DialogTextFieldOptions options, QWidget* parent = nullptr);
  QLineEdit* edit() const { return edit_; }
  // Shows the error below the field, or none.
  void setErrorText(const std::optional<std::string>& error);
  std::optional<std::string> errorText() const;
  void setObscured(bool obscured);
  // The leading icon inside the field, in place of the one there.
  void setPrefixIcon(const QIcon& icon);

 private:
  QLineEdit* edit_;
  QLabel* error_;
  QAction* prefix_ = nullptr;
};

// The field's leading icon: the image asset in the muted grey of the window's look, now and at every change of look.
void prefixIconByLook(engine::Engine& window, DialogTextField* field, const QString& asset);

struct PasswordWidgetOptions {
  std::shared_ptr<TextController> controller{};
  bool autoFocus = true;
  std::string hintKey = "Enter your password";
  std::optional<std::string> errorText{};
  std::string titleKey = "Password";
};

// Hidden at first; the eye shows and hides the password. With auto-focus it asks for focus 50 ms after it is made.
// The lock and the eye take the accent of the window's look, and follow its changes.
class PasswordWidget : public QWidget {
 public:
  PasswordWidget(engine::Engine& window, PasswordWidgetOptions options, QWidget* parent = nullptr);
  ~PasswordWidget() override;
  bool visible() const { return visible_; }
  QToolButton* eye() const { return eye_; }
  DialogTextField* field() const { return field_; }

 private:
  void showVisibility();

  DialogTextField* field_;
  QToolButton* eye_;
  QColor iconColour_;
  bool visible_ = false;
};

// What a validator writes; survives redraws of the field.
struct ErrorHolder {
  std::optional<std::string> text;
};

struct DialogVerificationCodeFieldOptions {
  std::shared_ptr<TextController> controller{};
  std::string label{};
  std::string helperText{};
  std::optional<std::string> errorText{};  // the caller's, wins over the holder's
  // Called when the trimmed text changes, with the field's redraw and its error holder.
  std::function<void(const std::function<void()>& redraw, ErrorHolder& holder)> onChanged{};
  KeyboardType keyboardType = KeyboardType::text;
  InputFormatter inputFormatter{};
};

class DialogVerificationCodeField : public QWidget {
 public:
  explicit DialogVerificationCodeField(DialogVerificationCodeFieldOptions options, QWidget* parent = nullptr);
  ~DialogVerificationCodeField() override;
  DialogTextField* field() const { return field_; }

 private:
  void redraw();

  DialogVerificationCodeFieldOptions options_;
  DialogTextField* field_;
  ErrorHolder holder_;
  std::string lastText_;
  engine::Subscription listening_;
};

struct Dialog2FaFieldOptions {
  std::shared_ptr<TextController> controller{};
  std::function<void()> onChanged{};  // first on every change, e.g. to refresh the dialog's buttons
  std::optional<std::string> title{};  // none: the translation of "2FA code"
  std::optional<std::string> errorText{};
  std::function<void()> readyCallback{};
};

// Digits only; six digits are ready, more are an error.
class Dialog2FaField : public DialogVerificationCodeField {
 public:
  Dialog2FaField(engine::Engine& window, Dialog2FaFieldOptions options);
  static bool isAllDigits(const std::string& text);
  static bool isReady(const std::string& text);

 private:
  static DialogVerificationCodeFieldOptions codeField(engine::Engine& window, Dialog2FaFieldOptions options);
};

struct DialogEmailCodeFieldOptions {
  std::shared_ptr<TextController> controller{};
  std::optional<std::string> errorText{};
  std::function<void()> onChanged{};
  std::function<void()> readyCallback{};
};

// Any six characters are ready; more are an error.
class DialogEmailCodeField : public DialogVerificationCodeField {
 public:
  DialogEmailCodeField(engine::Engine& window, DialogEmailCodeFieldOptions options);

 private:
  static DialogVerificationCodeFieldOptions codeField(engine::Engine& window, DialogEmailCodeFieldOptions options);
};

}  // namespace common
