#include "common/widgets/gestures/long_press_recognizer.h"

#include <QLineF>

namespace gestures {

LongPressGestureRecognizer::LongPressGestureRecognizer(GestureDispatcher& dispatcher,
                                                       std::chrono::milliseconds deadline)
    : OneSequenceGestureRecognizer(dispatcher), deadline_(deadline) {}

LongPressGestureRecognizer::~LongPressGestureRecognizer() = default;

bool LongPressGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  if (down_ || down.buttons != kPrimaryButton) return false;
  if (!onLongPressDown && !onLongPress && !onLongPressMoveUpdate && !onLongPressUp && !onLongPressCancel)
    return false;
  return OneSequenceGestureRecognizer::isPointerAllowed(down);
}

void LongPressGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  down_ = down;
  startTrackingPointer(down.pointer, down.transform);
  deadlineTimer_ = std::make_unique<common::OneShotTimer>(timerContext(), deadline_, [this] { deadlinePassed(); });
  const PointerDetails details{down.position, down.localPosition(), down.kind};
  invokeCallback("onLongPressDown", [&] { if (onLongPressDown) onLongPressDown(details); });
}

void LongPressGestureRecognizer::deadlinePassed() {
  deadlinePassed_ = true;
  if (won_) {
    fireLongPress();
    return;
  }
  resolve(GestureDisposition::accepted);
}

void LongPressGestureRecognizer::acceptGesture(int pointer) {
  if (!down_ || pointer != down_->pointer) return;
  won_ = true;
  if (deadlinePassed_) fireLongPress();
}

void LongPressGestureRecognizer::fireLongPress() {
  if (fired_) return;
  fired_ = true;
  invokeCallback("onLongPress", onLongPress);
}

void LongPressGestureRecognizer::handleEvent(const PointerEvent& event) {
  if (!down_ || event.pointer != down_->pointer) return;
  switch (event.type) {
    case PointerEventType::move:
      if (fired_) {
        const PointerDetails details{event.position, event.localPosition(), down_->kind};
        invokeCallback("onLongPressMoveUpdate", [&] { if (onLongPressMoveUpdate) onLongPressMoveUpdate(details); });
      } else if (QLineF(down_->position, event.position).length() > slop) {
        giveUp();
      }
      break;
    case PointerEventType::up:
      if (fired_) {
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
  if (!down_ || pointer != down_->pointer) return;
  reset();
  invokeCallback("onLongPressCancel", onLongPressCancel);
}

void LongPressGestureRecognizer::giveUp() {
  resolve(GestureDisposition::rejected);
  if (down_) rejectGesture(down_->pointer);  // it had already won its arena
}

void LongPressGestureRecognizer::reset() {
  deadlineTimer_.reset();
  if (down_) stopTrackingPointer(down_->pointer);
  down_.reset();
  won_ = false;
  deadlinePassed_ = false;
  fired_ = false;
  resolve(GestureDisposition::rejected);
}

}  // namespace gestures
