/*
 * Turns a press and its release into at most one call of tap or menu. press starts the long-press
 * timer; release raises pressCount_, so a timer that fires later does nothing.
 */
#include "common/widgets/address_book/chip_gestures.h"

#include <QMouseEvent>

#include "engine/ui_tasks.h"

bool ChipGestures::press(QMouseEvent* event, Handlers handlers) {
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return false;
  handlers_ = std::move(handlers);
  button_ = event->button();
  longPressed_ = false;
  const int press = ++pressCount_;
  if (handlers_.menu) pressedAt_ = event->globalPosition().toPoint();
  if (button_ == Qt::LeftButton && handlers_.menu) {
    engine::singleShot(context_, kLongPress, [this, press] {
      if (press != pressCount_ || button_ != Qt::LeftButton) return;
      longPressed_ = true;
      // Runs a copy, so the function survives if a new press replaces handlers_ during the call.
      if (auto menu = handlers_.menu) menu(pressedAt_);
    });
  }
  return true;
}

bool ChipGestures::release(QMouseEvent* event, bool inside) {
  if (event->button() != button_) return false;
  const Qt::MouseButton button = button_;
  button_ = Qt::NoButton;
  ++pressCount_;
  if (!inside || longPressed_) return true;
  if (button == Qt::LeftButton) {
    if (auto tap = handlers_.tap) tap();
  } else if (auto menu = handlers_.menu) {
    menu(pressedAt_);
  }
  return true;
}
