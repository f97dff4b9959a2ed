/*
 * Translates Qt touch and tablet events into PointerEvents for a sink. handle picks the path by
 * event type, handleTouch and handleTablet keep a Contact for each finger or pen that is down, and
 * send builds the event from it. Fingers and pen draw their pointer numbers from the same counter,
 * so a number is not shared between contacts.
 */
#include "common/widgets/gestures/widget_adapter.h"

#include <QInputDevice>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWidget>

#include "engine/manual_clock.h"

namespace gestures {

WidgetPointerAdapter::WidgetPointerAdapter(QWidget* widget, std::function<void(const PointerEvent&)> sink)
    : widget_(widget), sink_(std::move(sink)) {}

bool WidgetPointerAdapter::handle(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      return handleTouch(static_cast<QTouchEvent*>(event));
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      return handleTablet(static_cast<QTabletEvent*>(event));
    default:
      return false;
  }
}

void WidgetPointerAdapter::send(PointerEventType type, Contact& contact, QPointF position, int buttons) {
  PointerEvent event;
  event.type = type;
  event.pointer = contact.pointer;
  event.kind = contact.kind;
  event.position = position;
  // The delta needs the previous position, so lastPosition is updated only after this.
  event.delta = type == PointerEventType::move ? position - contact.lastPosition : QPointF();
  event.buttons = buttons;
  event.timeStamp = engine::clockNow();
  // Read for each event, since the widget may have moved. With its corner at global (300, 200), a
  // contact at (310, 205) maps to (10, 5).
  const QPointF origin = widget_->mapToGlobal(QPointF(0, 0));
  event.transform = QTransform::fromTranslate(-origin.x(), -origin.y());
  contact.lastPosition = position;
  sink_(event);
}

bool WidgetPointerAdapter::handleTouch(QTouchEvent* event) {
  const QInputDevice* device = event->device();
  // Touchpads send touch events too; those are declined here. An event without a device counts as
  // a touch screen.
  if (device && device->type() != QInputDevice::DeviceType::TouchScreen) return false;
  if (event->type() == QEvent::TouchCancel) {
    // The contacts are moved out first, so touches_ is already empty while the sink handles the
    // cancels.
    std::map<int, Contact> touches = std::move(touches_);
    touches_.clear();
    for (auto& [id, contact] : touches) send(PointerEventType::cancel, contact, contact.lastPosition, 0);
    return true;
  }
  for (const QEventPoint& point : event->points()) {
    const QPointF position = point.globalPosition();
    switch (point.state()) {
      case QEventPoint::State::Pressed: {
        // Qt may use a point id again for a later touch, so every press gets a fresh pointer
        // number and replaces what was stored under the id.
        Contact& contact = touches_[point.id()] = Contact{nextPointer_++, position, PointerDeviceKind::touch};
        send(PointerEventType::down, contact, position, kPrimaryButton);
        break;
      }
      case QEventPoint::State::Updated:
      case QEventPoint::State::Stationary: {
        auto found = touches_.find(point.id());
        // Points whose press was not seen are skipped, as are those that have not moved, since an
        // update also lists resting fingers.
        if (found == touches_.end() || found->second.lastPosition == position) break;
        send(PointerEventType::move, found->second, position, kPrimaryButton);
        break;
      }
      case QEventPoint::State::Released: {
        auto found = touches_.find(point.id());
        if (found == touches_.end()) break;
        // Copied because erasing the entry would leave a reference dangling before send uses it.
        Contact contact = found->second;
        touches_.erase(found);
        send(PointerEventType::up, contact, position, 0);
        break;
      }
      default:
        break;
    }
  }
  // Qt delivers the rest of a touch sequence to the widget that accepted its beginning.
  event->accept();
  return true;
}

bool WidgetPointerAdapter::handleTablet(QTabletEvent* event) {
  const auto type = event->pointerType();
  if (type != QPointingDevice::PointerType::Pen && type != QPointingDevice::PointerType::Eraser) return false;
  const QPointF position = event->globalPosition();
  const int buttons = (event->buttons() & Qt::LeftButton ? kPrimaryButton : 0) |
                      (event->buttons() & Qt::RightButton ? kSecondaryButton : 0);
  switch (event->type()) {
    case QEvent::TabletPress:
      // A further press during a contact is taken but starts no second pointer.
      if (pen_) return true;
      pen_ = Contact{nextPointer_++, position,
                     type == QPointingDevice::PointerType::Eraser ? PointerDeviceKind::invertedStylus
                                                                  : PointerDeviceKind::stylus};
      // A press with neither the left nor the right button set is sent as a primary one.
      send(PointerEventType::down, *pen_, position, buttons ? buttons : kPrimaryButton);
      break;
    case QEvent::TabletMove:
      if (!pen_) return false;  // a hovering pen passes on like a mouse
      // Events that change only pressure or tilt leave the position as it was and send nothing.
      if (pen_->lastPosition != position) send(PointerEventType::move, *pen_, position, buttons);
      break;
    default: {
      if (!pen_) return false;
      Contact contact = *pen_;
      pen_.reset();
      send(PointerEventType::up, contact, position, 0);
      break;
    }
  }
  event->accept();
  return true;
}

}  // namespace gestures
