/*
 * Takes the keyboard focus over a list and feeds printable characters to the buffer, whose answer
 * picks the callback that gets the text.
 */
#include "desktop/widgets/list_search_action_listener.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace desktop {

ListSearchActionListener::ListSearchActionListener(QWidget* child, Callback onNext, Callback onSearch,
                                                   QWidget* parent)
    : QWidget(parent), onNext_(std::move(onNext)), onSearch_(std::move(onSearch)) {
  setFocusPolicy(Qt::StrongFocus);
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
}

void ListSearchActionListener::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Key events go to the focus widget, so typing works without a click first.
  setFocus(Qt::OtherFocusReason);
}

void ListSearchActionListener::keyPressEvent(QKeyEvent* event) {
  QString text = event->text();
  // Arrows, Escape and the like go to the base class, which passes them on to the parent.
  if (text.isEmpty() || !text.front().isPrint()) {
    QWidget::keyPressEvent(event);
    return;
  }
  ListSearchAction action = buffer_.input(text.front());
  const Callback& callback = action == ListSearchAction::search ? onSearch_ : onNext_;
  if (callback) callback(buffer_.text());
}

}  // namespace desktop
