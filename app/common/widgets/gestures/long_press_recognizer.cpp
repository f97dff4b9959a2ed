/*
 * Reports a long press once two conditions hold: the deadline has passed and the arena is won, in
 * either order. deadlinePassed and acceptGesture each record their half, and the later one fires.
 * Until then a move beyond the slop or an up gives the pointer up; afterwards moves and the up are
 * reported.
 */
#include "common/widgets/gestures/long_press_recognizer.h"

namespace gestures {

LongPressGestureRecognizer::LongPressGestureRecognizer(GestureDispatcher& dispatcher,
                                                       std::chrono::milliseconds deadline)
    : PrimaryPointerGestureRecognizer(dispatcher, deadline) {}

LongPressGestureRecognizer::~LongPressGestureRecognizer() = default;

void LongPressGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  PrimaryPointerGestureRecognizer::addAllowedPointer(down);
  const PointerDetails details{down.position, down.localPosition(), down.kind};
  invokeCallback("onLongPressDown", [&] { if (onLongPressDown) onLongPressDown(details); });
}

void LongPressGestureRecognizer::deadlinePassed() {
  deadlinePassed_ = true;
  // If the arena was won at 200 ms, the press still waits for the deadline, 500 ms by default, and
  // fires here. Otherwise it claims the arena now and acceptGesture fires it.
  if (won_) {
    fireLongPress();
    return;
  }
  resolve(GestureDisposition::accepted);
}

void LongPressGestureRecognizer::acceptGesture(int pointer) {
  if (!isDownPointer(pointer)) return;
  won_ = true;
  if (deadlinePassed_) fireLongPress();
}

void LongPressGestureRecognizer::fireLongPress() {
  if (fired_) return;
  fired_ = true;
  invokeCallback("onLongPress", onLongPress);
}

void LongPressGestureRecognizer::handleEvent(const PointerEvent& event) {
  if (!isDownPointer(event.pointer)) return;
  switch (event.type) {
    case PointerEventType::move:
      // Once the press has fired, the slop no longer applies and the pointer may travel any
      // distance.
      if (fired_) {
        const PointerDetails details{event.position, event.localPosition(), down_->kind};
        invokeCallback("onLongPressMoveUpdate", [&] { if (onLongPressMoveUpdate) onLongPressMoveUpdate(details); });
      } else if (isBeyondSlop(event)) {
        giveUp();
      }
      break;
    case PointerEventType::up:
      if (fired_) {
        // Reset comes before the callback, so the handler finds the recognizer ready for a new
        // pointer.
        reset();
        invokeCallback("onLongPressUp", onLongPressUp);
      } else {
        giveUp();
      }
      break;
    case PointerEventType::cancel:
      giveUp();
      break;
    case PointerEventType::down:
      break;
  }
}

void LongPressGestureRecognizer::rejectGesture(int pointer) {
  // reset() clears the down pointer, so a second rejection of the same pointer is ignored and the
  // cancel is reported once.
  if (!isDownPointer(pointer)) return;
  reset();
  invokeCallback("onLongPressCancel", onLongPressCancel);
}

void LongPressGestureRecognizer::reset() {
  deadlinePassed_ = false;
  fired_ = false;
  PrimaryPointerGestureRecognizer::reset();
}

}  // namespace gestures
