#pragma once
// One pointer event over the remote image, as the input model's handlers take it.
#include <QPointF>
#include <optional>
#include <string>

namespace models {

enum class PointerDeviceKind { mouse, touch, stylus, invertedStylus, trackpad, unknown };
std::string pointerDeviceKindName(PointerDeviceKind kind);

struct PointerEvent {
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  QPointF position;       // in the window's logical coordinates
  QPointF localPosition;  // relative to the image
  int buttons = 0;        // 1 left, 2 right, 4 wheel, 8 back, 16 forward
  // A pointer signal's scroll, positive downwards and to the right; none for other signals.
  std::optional<QPointF> scrollDelta;
};

}  // namespace models
