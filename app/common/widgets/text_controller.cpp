/*
 * Carries text both ways between a controller and a line edit: typing updates text_ and notifies
 * listeners, and a change from outside reaches the edit through a listener that bind adds. Each
 * direction stops when the texts are already equal, which ends the echo.
 */
#include "common/widgets/text_controller.h"

#include <QEvent>
#include <QPointer>

namespace common {
namespace {

// Follows the focus of one line edit into its controller.
class FocusFollower : public QObject {
 public:
  FocusFollower(QLineEdit* edit, std::shared_ptr<TextController> controller, bool* focused)
      : QObject(edit), controller_(std::move(controller)), focused_(focused) {
    edit->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) *focused_ = true;
    if (event->type() == QEvent::FocusOut) *focused_ = false;
    return false;
  }

 private:
  // Held so that focused_, which points into the controller, stays valid while this filter exists.
  std::shared_ptr<TextController> controller_;
  bool* focused_;
};

}  // namespace

void TextController::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  cursor_ = static_cast<int>(QString::fromStdString(text_).size());
  notifyListeners();
}

void TextController::bind(QLineEdit* edit) {
  auto self = shared_from_this();
  // Done before the connections: setText moves the edit's cursor, and a connected handler would
  // overwrite cursor_ before it is restored.
  edit->setText(QString::fromStdString(text_));
  edit->setCursorPosition(cursor_);
  QObject::connect(edit, &QLineEdit::textChanged, edit, [self, this, edit](const QString& value) {
    std::string text = value.toStdString();
    if (text == text_) return;
    text_ = std::move(text);
    cursor_ = edit->cursorPosition();
    notifyListeners();
  });
  QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit, [self, this](int, int now) { cursor_ = now; });
  // The controller outlives the edit: a subscription owned by the edit carries outside changes in.
  auto subscription = std::make_shared<engine::Subscription>(listen([edit = QPointer<QLineEdit>(edit), this] {
    if (!edit) return;
    QString value = QString::fromStdString(text_);
    if (edit->text() != value) edit->setText(value);
  }));
  QObject::connect(edit, &QObject::destroyed, [subscription] { subscription->cancel(); });
  bool wasFocused = focused_;
  new FocusFollower(edit, self, &focused_);
  if (wasFocused) {
    // Queued so that the focus is requested once control is back in the event loop. edit is the
    // context, so the call is dropped if the edit is deleted first.
    QMetaObject::invokeMethod(
        edit, [edit] { edit->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
  }
}

}  // namespace common
