/*
 * Holds the single pointer a subclass works with: a down stores it, joins its arena and starts the
 * optional deadline, and reset() undoes all of that. down_ being set means a pointer is in
 * progress, and further downs are refused until it is cleared.
 */
#include "common/widgets/gestures/primary_pointer_recognizer.h"

#include <QLineF>

namespace gestures {

PrimaryPointerGestureRecognizer::PrimaryPointerGestureRecognizer(GestureDispatcher& dispatcher,
                                                                 std::optional<std::chrono::milliseconds> deadline)
    : OneSequenceGestureRecognizer(dispatcher), deadline_(deadline) {}

PrimaryPointerGestureRecognizer::~PrimaryPointerGestureRecognizer() = default;

bool PrimaryPointerGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  if (down_ || down.buttons != kPrimaryButton) return false;
  if (!hasCallbacks()) return false;
  return OneSequenceGestureRecognizer::isPointerAllowed(down);
}

void PrimaryPointerGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  down_ = down;
  startTrackingPointer(down.pointer, down.transform);
  if (deadline_) {
    deadlineTimer_ = std::make_unique<common::OneShotTimer>(timerContext(), *deadline_, [this] { deadlinePassed(); });
  }
}

bool PrimaryPointerGestureRecognizer::isBeyondSlop(const PointerEvent& event) const {
  // Needs down_ to be set. Distance is global and measured from the down, so a travel of exactly
  // 18 is still within the default slop.
  return QLineF(down_->position, event.position).length() > slop;
}

void PrimaryPointerGestureRecognizer::giveUp() {
  resolve(GestureDisposition::rejected);
  if (down_) rejectGesture(down_->pointer);  // it had already won its arena
}

void PrimaryPointerGestureRecognizer::reset() {
  deadlineTimer_.reset();
  if (down_) stopTrackingPointer(down_->pointer);
  // Cleared before the entries are rejected, so a rejectGesture that checks isDownPointer ignores
  // the call and does not reset twice.
  down_.reset();
  won_ = false;
  resolve(GestureDisposition::rejected);
}

}  // namespace gestures
