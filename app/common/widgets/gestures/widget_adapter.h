#pragma once
// Feeds the gesture system from a widget's touch-screen and tablet events: each finger or pen contact
// becomes a pointer of its own (touch, stylus, or inverted stylus for an eraser), in global coordinates with
// the transform to the widget's. Mouse and touchpad events are not taken: they go on to the widget's
// children as if this were not there.
#include <QPointF>
#include <functional>
#include <map>
#include <optional>

#include "common/widgets/gestures/pointer_event.h"

class QEvent;
class QTabletEvent;
class QTouchEvent;
class QWidget;

namespace gestures {

class WidgetPointerAdapter {
 public:
  WidgetPointerAdapter(QWidget* widget, std::function<void(const PointerEvent&)> sink);
  // True when the event was taken (and so is not turned into mouse events).
  bool handle(QEvent* event);

 private:
  struct Contact {
    int pointer;
    QPointF lastPosition;
    PointerDeviceKind kind;
  };
  bool handleTouch(QTouchEvent* event);
  bool handleTablet(QTabletEvent* event);
  void send(PointerEventType type, Contact& contact, QPointF position, int buttons);

  QWidget* widget_;
  std::function<void(const PointerEvent&)> sink_;
  std::map<int, Contact> touches_;  // by the touch point's id
  std::optional<Contact> pen_;
  int nextPointer_ = 1;
};

}  // namespace gestures
