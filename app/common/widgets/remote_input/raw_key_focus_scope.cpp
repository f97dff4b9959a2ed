/*
 * Holds the keyboard focus for the child view and passes key events to the input model. It takes
 * the focus when shown and reports each gain and loss through the callback.
 */
#include "common/widgets/remote_input/raw_key_focus_scope.h"

#include <QKeyEvent>

#include "common/widgets/remote_input/key_adapter.h"
#include "models/input_model.h"

namespace remote_input {

RawKeyFocusScope::RawKeyFocusScope(models::InputModel& inputModel, QWidget* child,
                                   std::function<void(bool)> onFocusChange)
    : input_(inputModel), child_(child), onFocusChange_(std::move(onFocusChange)) {
  setObjectName("rawKeyFocusScope");
  setFocusPolicy(Qt::StrongFocus);
  // With an input method active, keys could arrive as composed text instead of key events.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  child_->setParent(this);
}

// Keys are caught here and not in keyPressEvent, because QWidget::event uses Tab and Backtab to
// move the focus before that handler runs.
bool RawKeyFocusScope::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      event->accept();  // the key comes here as a key press, not as a shortcut
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (std::optional<models::KeyEvent> key = keyEventFromQt(*static_cast<QKeyEvent*>(event)))
        input_.handleKeyEvent(*key);
      // Accepted even when no key event was made, so that a skipped auto-repeat release doesn't
      // travel to the parent.
      event->accept();
      return true;
    default: return QWidget::event(event);
  }
}

void RawKeyFocusScope::resizeEvent(QResizeEvent*) { child_->setGeometry(rect()); }

void RawKeyFocusScope::showEvent(QShowEvent*) {
  if (!hasFocus()) setFocus(Qt::OtherFocusReason);
}

void RawKeyFocusScope::focusInEvent(QFocusEvent*) {
  if (onFocusChange_) onFocusChange_(true);
}

void RawKeyFocusScope::focusOutEvent(QFocusEvent*) {
  if (onFocusChange_) onFocusChange_(false);
}

}  // namespace remote_input
