#pragma once
// RawTouchGestureDetectorRegion: lies over a session's image and turns touch-screen and stylus gestures into
// mouse input for the peer and moves of the local view of its cursor. One finger drags with the left button
// held, a tap clicks, two fingers zoom, three scroll, a long press right-clicks (towards an Android peer it
// holds the left button). Mouse and touchpad events pass to the wrapped view untouched.
#include <QPointF>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/widgets/gestures/custom_touch_recognizer.h"
#include "common/widgets/gestures/double_finer_tap_recognizer.h"
#include "common/widgets/gestures/double_tap_recognizer.h"
#include "common/widgets/gestures/hold_tap_move_recognizer.h"
#include "common/widgets/gestures/long_press_recognizer.h"
#include "common/widgets/gestures/tap_recognizer.h"
#include "common/widgets/gestures/widget_adapter.h"
#include "engine/reactive.h"

namespace models {
class FFI;
}

namespace remote_input {

class RawTouchGestureDetectorRegion : public QWidget {
 public:
  RawTouchGestureDetectorRegion(QWidget* child, std::weak_ptr<models::FFI> ffi, bool isCamera);
  ~RawTouchGestureDetectorRegion() override;

  QWidget* child() const { return child_; }
  // Run when a finger or pen goes down, before the gestures hear of it (the page asks for the key focus).
  void setPointerDownCallback(std::function<void()> callback) { onPointerDown_ = std::move(callback); }
  bool isCamera() const { return isCamera_; }
  // The finger-count recognizer, for its state.
  const gestures::CustomTouchGestureRecognizer& customTouch() const { return *customTouch_; }

  static bool isNotTouchBasedDevice(std::optional<gestures::PointerDeviceKind> kind) {
    return !gestures::isTouchBased(kind);
  }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Binds every recognizer's callbacks to this state; again whenever the peer's info changes.
  void makeGestures();
  bool touchBased() const { return !isNotTouchBasedDevice(lastPointerKind_); }
  bool peerIsAndroid() const;

  QCoro::Task<> onTapUp(gestures::PointerDetails details);
  QCoro::Task<> onDoubleTapDown(gestures::PointerDetails details);
  QCoro::Task<> onDoubleTap();
  QCoro::Task<> onLongPressDown(gestures::PointerDetails details);
  QCoro::Task<> onLongPress();
  QCoro::Task<> onLongPressMoveUpdate(gestures::PointerDetails details);
  QCoro::Task<> onLongPressUp();
  QCoro::Task<> onDoubleFinerTap(gestures::PointerDetails details);
  QCoro::Task<> onOneFingerPanStart(gestures::DragStartDetails details);
  QCoro::Task<> onOneFingerPanUpdate(gestures::DragUpdateDetails details);
  QCoro::Task<> onOneFingerPanEnd();
  QCoro::Task<> onTwoFingerScaleUpdate(gestures::ScaleUpdateDetails details);
  QCoro::Task<> onTwoFingerScaleEnd();
  QCoro::Task<> onThreeFingerVerticalDragUpdate(gestures::DragUpdateDetails details);
  QCoro::Task<> sendScale(std::shared_ptr<models::FFI> ffi, int value);

  QWidget* child_;
  std::weak_ptr<models::FFI> ffi_;
  const bool isCamera_;
  std::function<void()> onPointerDown_;

  std::optional<gestures::PointerDeviceKind> lastPointerKind_;
  std::optional<gestures::PointerDetails> pendingTapDown_;
  QPointF lastDownPosition_{0, 0};
  QPointF longPressDownPosition_{0, 0};
  int64_t longPressDownTimeMs_ = 0;
  bool oneFingerPanActive_ = false;
  QPointF twoFingerTapPosition_{0, 0};
  double previousScale_ = 1;
  double threeFingerScrollRemainder_ = 0;

  gestures::GestureDispatcher dispatcher_;
  std::unique_ptr<gestures::TapGestureRecognizer> tap_;
  std::unique_ptr<gestures::DoubleTapGestureRecognizer> doubleTap_;
  std::unique_ptr<gestures::LongPressGestureRecognizer> longPress_;
  std::unique_ptr<gestures::HoldTapMoveGestureRecognizer> holdTapMove_;
  std::unique_ptr<gestures::DoubleFinerTapGestureRecognizer> doubleFinerTap_;
  std::unique_ptr<gestures::CustomTouchGestureRecognizer> customTouch_;
  gestures::WidgetPointerAdapter adapter_;
  engine::Subscription peerInfoWatch_;
};

}  // namespace remote_input
