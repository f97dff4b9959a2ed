#pragma once
// What recognizers report to their callbacks.
#include <QPointF>
#include <optional>

#include "common/widgets/gestures/pointer_event.h"

namespace gestures {

// Where a pointer went down or up, and its device kind (none when unknown).
struct PointerDetails {
  QPointF globalPosition;
  QPointF localPosition;
  std::optional<PointerDeviceKind> kind;
};

struct DragStartDetails {
  QPointF globalPosition;
  QPointF localPosition;
  std::optional<PointerDeviceKind> kind;
};

struct DragUpdateDetails {
  QPointF delta;
  QPointF globalPosition;
  QPointF localPosition;
};

// Velocity in logical pixels per second.
struct DragEndDetails {
  QPointF velocity;
};

struct ScaleStartDetails {
  QPointF focalPoint;
  QPointF localFocalPoint;
  int pointerCount = 0;
};

struct ScaleUpdateDetails {
  QPointF focalPoint;
  QPointF localFocalPoint;
  QPointF focalPointDelta;
  double scale = 1;
  int pointerCount = 0;
};

struct ScaleEndDetails {
  QPointF velocity;
  int pointerCount = 0;
};

}  // namespace gestures
