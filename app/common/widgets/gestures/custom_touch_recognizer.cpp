/*
 * Turns the base recognizer's scale updates into separate gestures: scaleUpdate first settles the
 * state from the finger count, then passes the update to the callback of the state in force. One
 * shared timer carries each delayed change, whether a step down to fewer fingers or the return to
 * none after an end, so a new update or a newer delay drops the one pending. The constructor takes
 * onUpdate and onEnd for this; replacing them from outside would cut the finger callbacks off.
 */
#include "common/widgets/gestures/custom_touch_recognizer.h"

#include <QDebug>

namespace gestures {
namespace {

DragUpdateDetails dragUpdate(const ScaleUpdateDetails& details) {
  return {details.focalPointDelta, details.focalPoint, details.localFocalPoint};
}

}  // namespace

CustomTouchGestureRecognizer::CustomTouchGestureRecognizer(GestureDispatcher& dispatcher)
    : ScaleGestureRecognizer(dispatcher) {
  qDebug() << "CustomTouchGestureRecognizer init";
  onUpdate = [this](const ScaleUpdateDetails& details) { scaleUpdate(details); };
  onEnd = [this](const ScaleEndDetails& details) { scaleEnd(details); };
}

void CustomTouchGestureRecognizer::debounce(std::function<void()> fn) {
  debounceTimer_ = std::make_unique<common::OneShotTimer>(timerContext(), kDebounce, std::move(fn));
}

void CustomTouchGestureRecognizer::scaleUpdate(const ScaleUpdateDetails& details) {
  debounceTimer_.reset();
  const int n = details.pointerCount;
  if (n == 1 && gestureState_ != GestureState::oneFingerPan) {
    if (gestureState_ == GestureState::none)
      startOneFingerPan(details, "start oneFingerPan");
    else
      debounce([this, details] { startOneFingerPan(details, "debounce start oneFingerPan"); });
  } else if (n == 2 && gestureState_ != GestureState::twoFingerScale) {
    if (gestureState_ == GestureState::threeFingerVerticalDrag)
      debounce([this, details] { startTwoFingerScale(details, "debounce start twoFingerScale"); });
    else
      startTwoFingerScale(details, "start twoFingerScale");
  } else if (n == 3 && gestureState_ != GestureState::threeFingerVerticalDrag) {
    // Three fingers take over at once from any state, with no start callback.
    gestureState_ = GestureState::threeFingerVerticalDrag;
    qDebug() << "start threeFingerScale";
  }
  // Runs after the state change, so an update that starts a gesture at once is also its first
  // update. Counts other than one to three leave the state alone and feed the running gesture.
  switch (gestureState_) {
    case GestureState::none:
      break;
    case GestureState::oneFingerPan:
      if (onOneFingerPanUpdate) onOneFingerPanUpdate(dragUpdate(details));
      break;
    case GestureState::twoFingerScale:
      if (onTwoFingerScaleUpdate) onTwoFingerScaleUpdate(details);
      break;
    case GestureState::threeFingerVerticalDrag:
      if (onThreeFingerVerticalDragUpdate) onThreeFingerVerticalDragUpdate(dragUpdate(details));
      break;
  }
}

void CustomTouchGestureRecognizer::startOneFingerPan(const ScaleUpdateDetails& details, const char* log) {
  gestureState_ = GestureState::oneFingerPan;
  if (onOneFingerPanStart) onOneFingerPanStart(DragStartDetails{details.focalPoint, details.localFocalPoint, {}});
  qDebug() << log;
}

void CustomTouchGestureRecognizer::startTwoFingerScale(const ScaleUpdateDetails& details, const char* log) {
  gestureState_ = GestureState::twoFingerScale;
  if (onTwoFingerScaleStart)
    onTwoFingerScaleStart(ScaleStartDetails{details.focalPoint, details.localFocalPoint, details.pointerCount});
  qDebug() << log;
}

void CustomTouchGestureRecognizer::scaleEnd(const ScaleEndDetails& details) {
  qDebug() << "ScaleGestureRecognizer onEnd";
  debounceTimer_.reset();
  // The state chooses the callback, not the finger count: lifting from two fingers through one
  // within the delay still ends the scale.
  switch (gestureState_) {
    case GestureState::twoFingerScale:
      qDebug() << "TwoFingerState.scale onEnd";
      if (onTwoFingerScaleEnd) onTwoFingerScaleEnd(details);
      break;
    case GestureState::oneFingerPan:
      qDebug() << "OneFingerState.pan onEnd";
      if (onOneFingerPanEnd) onOneFingerPanEnd(DragEndDetails{details.velocity});
      break;
    case GestureState::threeFingerVerticalDrag:
      qDebug() << "ThreeFingerState.vertical onEnd";
      break;
    case GestureState::none:
      break;
  }
  debounce([this] { gestureState_ = GestureState::none; });
}

void CustomTouchGestureRecognizer::rejectGesture(int pointer) {
  ScaleGestureRecognizer::rejectGesture(pointer);
  // Only a pan has a cancel callback. Unlike an end, a rejection returns to none without the
  // delay.
  if (gestureState_ == GestureState::oneFingerPan && onOneFingerPanCancel) onOneFingerPanCancel();
  gestureState_ = GestureState::none;
}

}  // namespace gestures
