/*
 * Gives the pointer regions their shared base: it stretches the child over itself, receives the
 * mouse in its place, and turns Qt events into pointer events with local and window positions.
 * Subclasses call notePosition as the pointer moves, since leaveEvent reports the last noted
 * point.
 */
#include "common/widgets/remote_input/pointer_region.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointingDevice>

#include "common/widgets/remote_input/key_adapter.h"

namespace remote_input {

models::PointerDeviceKind pointerDeviceKind(const QSinglePointEvent& event) {
  using Kind = models::PointerDeviceKind;
  // Tested before the device, so that a mouse event synthesised from a touch counts as touch
  // whatever device it names. Wheel and gesture events fail the cast and go by their device.
  if (auto* mouse = dynamic_cast<const QMouseEvent*>(&event); mouse && mouse->source() != Qt::MouseEventNotSynthesized)
    return Kind::touch;  // made by the system from a touch
  const QPointingDevice* device = event.pointingDevice();
  if (!device) return Kind::mouse;
  switch (device->type()) {
    case QInputDevice::DeviceType::Mouse: return Kind::mouse;
    case QInputDevice::DeviceType::TouchScreen: return Kind::touch;
    case QInputDevice::DeviceType::TouchPad: return Kind::trackpad;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
      return device->pointerType() == QPointingDevice::PointerType::Eraser ? Kind::invertedStylus : Kind::stylus;
    case QInputDevice::DeviceType::Puck: return Kind::mouse;
    default: return Kind::unknown;
  }
}

PointerRegion::PointerRegion(QWidget* child, std::function<void()> onEnter, std::function<void(QPointF)> onExit,
                             std::function<void()> onPointerDown)
    : child_(child), onEnter_(std::move(onEnter)), onExit_(std::move(onExit)), onPointerDown_(std::move(onPointerDown)) {
  // Without tracking, Qt sends moves only while a button is down, and hovering would go unnoticed.
  setMouseTracking(true);
  // The child must not be null; as a child widget it is destroyed with the region.
  child_->setParent(this);
  child_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

models::PointerEvent PointerRegion::pointerEvent(const QSinglePointEvent& event, int buttons) const {
  models::PointerEvent out;
  out.kind = pointerDeviceKind(event);
  out.localPosition = event.position();
  // With the region at (100, 40) in its window, local (5, 6) becomes (105, 46). A region that is
  // itself the window needs no offset.
  out.position = window() == this ? event.position() : QPointF(mapTo(window(), QPoint(0, 0))) + event.position();
  out.buttons = buttons;
  return out;
}

models::PointerEvent PointerRegion::pointerEvent(const QMouseEvent& event) const {
  return pointerEvent(event, buttonBits(event.buttons()));
}

void PointerRegion::resizeEvent(QResizeEvent*) { child_->setGeometry(rect()); }

void PointerRegion::enterEvent(QEnterEvent* event) {
  lastLocal_ = event->position();
  if (onEnter_) onEnter_();
}

// A leave event carries no position, hence the stored one.
void PointerRegion::leaveEvent(QEvent*) {
  if (onExit_) onExit_(QPointF(mapTo(window(), QPoint(0, 0))) + lastLocal_);
}

}  // namespace remote_input
