/*
 * Forwards mouse, wheel and trackpad input over the remote image to the input model. Buttons and
 * moves go through the mouse handlers, native zoom gestures through event, and scrolling through
 * wheelEvent. Zooming and phased scrolling share one start, update and end sequence and the
 * running scale, which each start resets to 1.
 */
#include "common/widgets/remote_input/raw_pointer_mouse_region.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include "common/widgets/remote_input/key_adapter.h"
#include "models/input_model.h"

namespace remote_input {

namespace {

// Wheel notches as pixels: an eighth of a degree each unit, as pixel-less wheels report.
constexpr double kAngleUnitsPerPixel = 8.0;

}  // namespace

RawPointerMouseRegion::RawPointerMouseRegion(models::InputModel& inputModel, QWidget* child,
                                             std::optional<QCursor> cursor, std::function<void()> onEnter,
                                             std::function<void(QPointF)> onExit, std::function<void()> onPointerDown)
    : PointerRegion(child, std::move(onEnter), std::move(onExit), std::move(onPointerDown)),
      input_(inputModel),
      cursor_(std::move(cursor)) {
  setObjectName("rawPointerMouseRegion");
  // Touches then reach the region as mouse events made by Qt, which pointerDeviceKind marks as
  // touch.
  setAttribute(Qt::WA_AcceptTouchEvents, false);
  updateCursor();
}

// Runs at construction and on each entry of the pointer, so a change of the view-only state shows
// at the next entry.
void RawPointerMouseRegion::updateCursor() {
  if (cursor_ && !input_.isViewOnly()) setCursor(*cursor_);
  else unsetCursor();
}

bool RawPointerMouseRegion::event(QEvent* event) {
  if (event->type() == QEvent::Enter) updateCursor();
  // The base call also dispatches to the mouse and wheel handlers below, so everything but native
  // gestures must pass through it.
  if (event->type() != QEvent::NativeGesture) return PointerRegion::event(event);
  auto* gesture = static_cast<QNativeGestureEvent*>(event);
  switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
      gestureScale_ = 1.0;
      input_.onPointerPanZoomStart(pointerEvent(*gesture, 0));
      break;
    case Qt::ZoomNativeGesture:
      // Each event carries only the change since the last one, while the input model gets the
      // whole scale: two steps of 0.1 give 1.1, then 1.21.
      gestureScale_ *= 1.0 + gesture->value();
      input_.onPointerPanZoomUpdate(QPointF(0, 0), gestureScale_);
      break;
    case Qt::EndNativeGesture: input_.onPointerPanZoomEnd(gesture->position()); break;
    default: return PointerRegion::event(event);
  }
  event->accept();
  return true;
}

void RawPointerMouseRegion::mousePressEvent(QMouseEvent* event) {
  event->accept();
  notePosition(event->position());
  // The pointer-down callback runs before the input model sees the press.
  pointerDown();
  input_.onPointDownImage(pointerEvent(*event));
}

void RawPointerMouseRegion::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  notePosition(event->position());
  input_.onPointUpImage(pointerEvent(*event));
}

void RawPointerMouseRegion::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  notePosition(event->position());
  // A move with a button held is a drag; without one it is a hover.
  if (event->buttons() != Qt::NoButton) input_.onPointMoveImage(pointerEvent(*event));
  else input_.onPointHoverImage(pointerEvent(*event));
}

void RawPointerMouseRegion::wheelEvent(QWheelEvent* event) {
  event->accept();
  const models::PointerEvent pointer = pointerEvent(*event, buttonBits(event->buttons()));
  // Devices that report scroll phases are treated as panning, and those cases return early. Only a
  // wheel without phases reaches the code after the switch.
  switch (event->phase()) {
    case Qt::ScrollBegin:
      gestureScale_ = 1.0;
      input_.onPointerPanZoomStart(pointer);
      return;
    case Qt::ScrollUpdate: input_.onPointerPanZoomUpdate(downwardDelta(event->pixelDelta()), gestureScale_); return;
    case Qt::ScrollEnd: input_.onPointerPanZoomEnd(pointer.position); return;
    case Qt::ScrollMomentum: return;  // the input model runs its own fling
    case Qt::NoScrollPhase: break;
  }
  models::PointerEvent signal = pointer;
  // Pixel deltas are preferred when the device has them. Otherwise a usual notch of 120 units
  // becomes 15 pixels, and -15 once downwardDelta flips the sign.
  const QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / kAngleUnitsPerPixel
                                                     : QPointF(event->pixelDelta());
  signal.scrollDelta = downwardDelta(delta);
  input_.onPointerSignalImage(signal);
}

}  // namespace remote_input
