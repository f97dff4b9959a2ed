#include "common/widgets/gestures/tap_recognizer.h"

#include <QLineF>

namespace gestures {

TapGestureRecognizer::TapGestureRecognizer(GestureDispatcher& dispatcher,
                                           std::optional<std::chrono::milliseconds> deadline)
    : OneSequenceGestureRecognizer(dispatcher), deadline_(deadline) {}

TapGestureRecognizer::~TapGestureRecognizer() = default;

bool TapGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  if (down_ || down.buttons != kPrimaryButton) return false;
  if (!onTapDown && !onTapUp && !onTap && !onTapCancel) return false;
  return OneSequenceGestureRecognizer::isPointerAllowed(down);
}

void TapGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  down_ = down;
  startTrackingPointer(down.pointer, down.transform);
  if (deadline_) deadlineTimer_ = std::make_unique<common::OneShotTimer>(timerContext(), *deadline_, [this] { checkDown(); });
}

void TapGestureRecognizer::handleEvent(const PointerEvent& event) {
  if (!down_ || event.pointer != down_->pointer) return;
  switch (event.type) {
    case PointerEventType::move:
      if (QLineF(down_->position, event.position).length() > slop) giveUp();
      break;
    case PointerEventType::up:
      up_ = event;
      deadlineTimer_.reset();  // lifted before the deadline: the down waits for the win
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
  if (!down_ || pointer != down_->pointer) return;
  won_ = true;
  checkDown();
  checkUp();
}

void TapGestureRecognizer::rejectGesture(int pointer) {
  if (!down_ || pointer != down_->pointer) return;
  const bool wasDown = sentDown_;
  reset();
  if (wasDown) invokeCallback("onTapCancel", onTapCancel);
}

void TapGestureRecognizer::giveUp() {
  resolve(GestureDisposition::rejected);
  if (down_) rejectGesture(down_->pointer);  // it had already won its arena
}

void TapGestureRecognizer::checkDown() {
  if (sentDown_ || !down_) return;
  sentDown_ = true;
  const PointerDetails details{down_->position, down_->localPosition(), down_->kind};
  invokeCallback("onTapDown", [&] { if (onTapDown) onTapDown(details); });
}

void TapGestureRecognizer::checkUp() {
  if (!won_ || !up_) return;
  const PointerDetails details{up_->position, up_->localPosition(), down_->kind};
  reset();
  invokeCallback("onTapUp", [&] { if (onTapUp) onTapUp(details); });
  invokeCallback("onTap", onTap);
}

void TapGestureRecognizer::reset() {
  deadlineTimer_.reset();
  if (down_) stopTrackingPointer(down_->pointer);
  down_.reset();
  up_.reset();
  won_ = false;
  sentDown_ = false;
  resolve(GestureDisposition::rejected);
}

}  // namespace gestures
