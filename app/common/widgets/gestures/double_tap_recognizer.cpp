/*
 * Follows one pointer at a time from down to up and needs two such taps in a row. The first up
 * moves the tracker from tracking_ to firstTap_ and starts the timeout; the second up accepts both
 * arena entries and reports the double tap. Movement beyond the slop, a cancel, the timeout or a
 * lost arena ends in reset(), which gives up whatever is still held.
 */
#include "common/widgets/gestures/double_tap_recognizer.h"

#include <QLineF>

namespace gestures {

DoubleTapGestureRecognizer::DoubleTapGestureRecognizer(GestureDispatcher& dispatcher)
    : GestureRecognizer(dispatcher) {}

DoubleTapGestureRecognizer::~DoubleTapGestureRecognizer() {
  if (tracking_) stopRoute(*tracking_);
}

bool DoubleTapGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  if (tracking_ || down.buttons != kPrimaryButton) return false;
  if (!onDoubleTapDown && !onDoubleTap && !onDoubleTapCancel) return false;
  // Measured in global coordinates from the first tap's down. With the default of 100, a second
  // down exactly 100 away is still taken and one at 101 is refused, which leaves the first tap
  // waiting.
  if (firstTap_ && QLineF(firstTap_->initialPosition, down.position).length() > secondTapDistance) return false;
  return GestureRecognizer::isPointerAllowed(down);
}

void DoubleTapGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  Tracker tracker{down.pointer, arena().add(down.pointer, this), down.position};
  tracker.route = router().addRoute(down.pointer, [this](const PointerEvent& e) { handleEvent(e); }, down.transform);
  tracking_ = tracker;
  if (firstTap_) {
    // The timeout limits only the gap between the first up and the second down. Once the second
    // pointer is down, it may stay down for any length of time.
    timer_.reset();
    const PointerDetails details{down.position, down.localPosition(), down.kind};
    invokeCallback("onDoubleTapDown", [&] { if (onDoubleTapDown) onDoubleTapDown(details); });
  }
}

void DoubleTapGestureRecognizer::handleEvent(const PointerEvent& event) {
  if (!tracking_ || event.pointer != tracking_->pointer) return;
  switch (event.type) {
    case PointerEventType::up: {
      Tracker tracker = *tracking_;
      // Cleared before the tap is registered, because isPointerAllowed refuses every down while
      // tracking_ is set.
      tracking_.reset();
      stopRoute(tracker);
      if (firstTap_)
        registerSecondTap(tracker);
      else
        registerFirstTap(tracker);
      break;
    }
    case PointerEventType::move:
      if (QLineF(tracking_->initialPosition, event.position).length() > slop) reset();
      break;
    case PointerEventType::cancel:
      reset();
      break;
    case PointerEventType::down:
      break;
  }
}

void DoubleTapGestureRecognizer::registerFirstTap(Tracker tracker) {
  // The dispatcher routes an up before it sweeps the arena, so the hold is in place by the time of
  // the sweep.
  arena().hold(tracker.pointer, this);
  firstTap_ = tracker;
  timer_ = std::make_unique<common::OneShotTimer>(timerContext(), timeout, [this] { reset(); });
}

void DoubleTapGestureRecognizer::registerSecondTap(Tracker tracker) {
  Tracker first = *firstTap_;
  firstTap_.reset();
  timer_.reset();
  first.entry.resolve(GestureDisposition::accepted);
  tracker.entry.resolve(GestureDisposition::accepted);
  arena().release(first.pointer, this);
  invokeCallback("onDoubleTap", onDoubleTap);
}

void DoubleTapGestureRecognizer::stopRoute(Tracker& tracker) {
  if (tracker.route) router().removeRoute(tracker.pointer, tracker.route);
  // Route ids start at 1, so 0 marks a tracker without a route and a repeated call does nothing.
  tracker.route = 0;
}

void DoubleTapGestureRecognizer::rejectGesture(int pointer) {
  if ((firstTap_ && firstTap_->pointer == pointer) || (tracking_ && tracking_->pointer == pointer)) reset();
}

void DoubleTapGestureRecognizer::reset() {
  timer_.reset();
  // Both trackers move to locals before any entry is resolved, so a rejectGesture call arriving
  // meanwhile finds nothing to reset again. A moved-from optional still counts as set, hence the
  // explicit resets below.
  std::optional<Tracker> first = std::move(firstTap_);
  std::optional<Tracker> tracking = std::move(tracking_);
  firstTap_.reset();
  tracking_.reset();
  const bool hadSecond = first && tracking;
  if (tracking) {
    stopRoute(*tracking);
    tracking->entry.resolve(GestureDisposition::rejected);
  }
  if (first) {
    first->entry.resolve(GestureDisposition::rejected);
    arena().release(first->pointer, this);
  }
  // A cancel is reported only when the second pointer was already down; a single tap that times
  // out ends silently.
  if (hadSecond) invokeCallback("onDoubleTapCancel", onDoubleTapCancel);
}

}  // namespace gestures
