/*
 * Reports a tap's down, up and cancel from two things that may come in either order: the pointer
 * lifting and the arena being won. The lift is kept in up_ and the win in won_, and checkUp acts
 * only when both are there. checkDown reports the down once, from the deadline or the win,
 * whichever comes first.
 */
#include "common/widgets/gestures/tap_recognizer.h"

namespace gestures {

TapGestureRecognizer::TapGestureRecognizer(GestureDispatcher& dispatcher,
                                           std::optional<std::chrono::milliseconds> deadline)
    : PrimaryPointerGestureRecognizer(dispatcher, deadline) {}

TapGestureRecognizer::~TapGestureRecognizer() = default;

void TapGestureRecognizer::handleEvent(const PointerEvent& event) {
  if (!isDownPointer(event.pointer)) return;
  switch (event.type) {
    case PointerEventType::move:
      if (isBeyondSlop(event)) giveUp();
      break;
    case PointerEventType::up:
      up_ = event;
      stopDeadline();  // lifted before the deadline: the down waits for the win
      stopTrackingPointer(event.pointer);
      checkUp();
      break;
    case PointerEventType::cancel:
      giveUp();
      break;
    case PointerEventType::down:
      break;
  }
}

void TapGestureRecognizer::acceptGesture(int pointer) {
  if (!isDownPointer(pointer)) return;
  won_ = true;
  // The down goes first so that a pointer already lifted still reports down before up.
  checkDown();
  checkUp();
}

void TapGestureRecognizer::rejectGesture(int pointer) {
  if (!isDownPointer(pointer)) return;
  // Read before reset clears it: a cancel is sent only if a down was reported.
  const bool wasDown = sentDown_;
  reset();
  if (wasDown) invokeCallback("onTapCancel", onTapCancel);
}

void TapGestureRecognizer::checkDown() {
  if (sentDown_ || !down_) return;
  sentDown_ = true;
  const PointerDetails details{down_->position, down_->localPosition(), down_->kind};
  invokeCallback("onTapDown", [&] { if (onTapDown) onTapDown(details); });
}

void TapGestureRecognizer::checkUp() {
  if (!won_ || !up_) return;
  // Copied out before reset clears up_. The callbacks come last, when the state of this tap is
  // already gone.
  const PointerDetails details{up_->position, up_->localPosition(), down_->kind};
  reset();
  invokeCallback("onTapUp", [&] { if (onTapUp) onTapUp(details); });
  invokeCallback("onTap", onTap);
}

void TapGestureRecognizer::reset() {
  up_.reset();
  sentDown_ = false;
  PrimaryPointerGestureRecognizer::reset();
}

}  // namespace gestures
