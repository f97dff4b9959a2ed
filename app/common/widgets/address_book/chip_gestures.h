#pragma once
// The gestures of a tag chip from its mouse events: a primary tap selects; where the menu is offered, a
// secondary tap or a long press opens it at the screen position of the last press.
#include <QObject>
#include <QPoint>
#include <chrono>
#include <functional>

class QMouseEvent;

class ChipGestures {
 public:
  static constexpr std::chrono::milliseconds kLongPress{500};
  struct Handlers {
    std::function<void()> tap;
    std::function<void(QPoint globalPosition)> menu;  // none: no menu offered
  };

  // The long press's timer runs on context.
  explicit ChipGestures(QObject* context) : context_(context) {}
  // Each answers whether the event was taken.
  bool press(QMouseEvent* event, Handlers handlers);
  bool release(QMouseEvent* event, bool inside);

 private:
  QObject* context_;
  Handlers handlers_;
  QPoint pressedAt_;
  Qt::MouseButton button_ = Qt::NoButton;
  int pressCount_ = 0;
  bool longPressed_ = false;
};
