#pragma once
// One pointer event of the gesture system: a touch, stylus or other pointer going down, moving, going up or
// being cancelled, in global coordinates with the transform to the receiver's local ones.
#include <QPointF>
#include <QTransform>
#include <chrono>
#include <optional>

namespace gestures {

enum class PointerDeviceKind { touch, mouse, stylus, invertedStylus, trackpad, unknown };

// Touch, stylus and inverted stylus (an eraser).
bool isTouchBased(std::optional<PointerDeviceKind> kind);

// Button bits of a pointer: a finger or a pen tip presses the primary one.
inline constexpr int kPrimaryButton = 1;
inline constexpr int kSecondaryButton = 2;

enum class PointerEventType { down, move, up, cancel };

struct PointerEvent {
  PointerEventType type = PointerEventType::down;
  int pointer = 0;
  PointerDeviceKind kind = PointerDeviceKind::touch;
  QPointF position;  // global
  QPointF delta;     // global travel since this pointer's previous event
  int buttons = 0;
  std::chrono::milliseconds timeStamp{0};
  QTransform transform;  // global to local

  QPointF localPosition() const { return transform.map(position); }
  QPointF localDelta() const { return transform.map(position) - transform.map(position - delta); }
};

}  // namespace gestures
