/*
 * Handles the mouse over a camera view: a press only runs the pointer-down callback, a release is
 * swallowed, and a move without buttons gives the input model a pointer position. Presses and
 * moves also note the position for the base class's leave report.
 */
#include "common/widgets/remote_input/camera_raw_pointer_mouse_region.h"

#include <QMouseEvent>
#include <algorithm>

#include "models/input_model.h"

namespace remote_input {

CameraRawPointerMouseRegion::CameraRawPointerMouseRegion(models::InputModel& inputModel, QWidget* child,
                                                         std::function<void()> onEnter,
                                                         std::function<void(QPointF)> onExit,
                                                         std::function<void()> onPointerDown)
    : PointerRegion(child, std::move(onEnter), std::move(onExit), std::move(onPointerDown)), input_(inputModel) {
  setObjectName("cameraRawPointerMouseRegion");
}

void CameraRawPointerMouseRegion::mousePressEvent(QMouseEvent* event) {
  event->accept();
  notePosition(event->position());
  pointerDown();
}

void CameraRawPointerMouseRegion::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void CameraRawPointerMouseRegion::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  notePosition(event->position());
  // A drag still updates the noted position but reports nothing to the input model.
  if (event->buttons() != Qt::NoButton) return;
  const models::PointerEvent hover = pointerEvent(*event);
  // The position is in window coordinates; a y of -3 is passed as 0.
  input_.handlePointerDevicePos("mouse", true, "", hover.position.x(), std::max(0.0, hover.position.y()));
}

}  // namespace remote_input
