/*
 * Recognizes a tap followed by a press that turns into a drag. Each accepted down gets a tracker
 * in trackers_; the first up moves its tracker to firstTapTracker_, and the next down, delivered
 * through its new route, fills secondTapTracker_. The drag then starts from the hold timer or from
 * a move beyond the slop, whichever comes first. Both taps' arenas are held while the outcome is
 * open, and a failure at any stage goes through reset(), which drops all trackers together.
 */
#include "common/widgets/gestures/hold_tap_move_recognizer.h"

#include <QDebug>
#include <exception>

namespace gestures {

HoldTapMoveGestureRecognizer::~HoldTapMoveGestureRecognizer() {
  firstTapUpTimer_.reset();
  secondTapDownTimer_.reset();
}

bool HoldTapMoveGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  // While a first tap waits, its buttons are compared in addAllowedPointer instead, where a
  // mismatch starts over rather than being refused here.
  if (!firstTapTracker_) {
    if (down.buttons != kPrimaryButton) return false;
    if (!onHoldDragStart && !onHoldDragUpdate && !onHoldDragEnd) return false;
  }
  return GestureRecognizer::isPointerAllowed(down);
}

void HoldTapMoveGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  if (firstTapTracker_) {
    if (!firstTapTracker_->isWithinGlobalTolerance(down, kSecondTapDistance)) return;
    // After the reset this down is tracked as a new first tap. For example, down at 0 ms, up at 20
    // and down at 30 is too quick for the 40 ms minimum, so the press at 30 counts as the first.
    if (!firstTapTracker_->hasElapsedMinTime() || !firstTapTracker_->hasSameButton(down)) reset();
  }
  trackTap(down);
}

void HoldTapMoveGestureRecognizer::trackTap(const PointerEvent& down) {
  // Stopping the timers here keeps the waiting first tap from expiring while its second press is
  // being set up.
  firstTapUpTimer_.reset();
  secondTapDownTimer_.reset();
  GestureArenaEntry entry = arena().add(down.pointer, this);
  auto tracker = std::make_shared<TapTracker>(down, entry, router(), timerContext(), kMinTimeBetweenDowns);
  trackers_[down.pointer] = tracker;
  lastDownEvent_ = down;
  tracker->startTrackingPointer([this](const PointerEvent& event) { handleEvent(event); }, down.transform);
}

void HoldTapMoveGestureRecognizer::handleEvent(const PointerEvent& event) {
  auto found = trackers_.find(event.pointer);
  if (found == trackers_.end()) return;
  // A copy of the shared pointer, since the calls below erase the map entry it came from.
  const Tracker tracker = found->second;
  switch (event.type) {
    case PointerEventType::up:
      if (!firstTapTracker_ && !secondTapTracker_) {
        registerFirstTap(tracker);
      } else if (!secondTapTracker_) {
        // Another pointer that was also down is lifted while the first tap waits for its second
        // press, so the whole gesture is given up.
        reject(tracker);
      } else if (event.pointer == secondTapTracker_->pointer && onHoldDragEnd) {
        invokeCallback("onHoldDragEnd", [&] { onHoldDragEnd(DragEndDetails{}); });
        secondTapTracker_.reset();
        dragAccepted_ = false;
      }
      break;
    case PointerEventType::down:
      if (firstTapTracker_ && !secondTapTracker_) registerSecondTap(tracker);
      break;
    case PointerEventType::move:
      if (tracker->isWithinGlobalTolerance(event, kSlop)) break;
      if (firstTapTracker_ && event.pointer == firstTapTracker_->pointer) {
        reject(tracker);
      } else if (secondTapTracker_ && event.pointer == secondTapTracker_->pointer) {
        // Moving beyond the slop starts the drag without waiting for the hold, so the start is
        // reported before the first update.
        if (!dragAccepted_) resolveDrag();
        const DragUpdateDetails details{event.delta, event.position, event.localPosition()};
        invokeCallback("onHoldDragUpdate", [&] { if (onHoldDragUpdate) onHoldDragUpdate(details); });
      }
      break;
    case PointerEventType::cancel:
      reject(tracker);
      break;
  }
}

void HoldTapMoveGestureRecognizer::registerFirstTap(const Tracker& tracker) {
  if (!firstTapUpTimer_ || !firstTapUpTimer_->isActive())
    firstTapUpTimer_ = std::make_unique<common::OneShotTimer>(timerContext(), kFirstTapUpWindow, [this] { reset(); });
  arena().hold(tracker->pointer, this);
  tracker->stopTrackingPointer();
  // From here the tracker is reachable only through firstTapTracker_, which is why rejectGesture
  // looks there too.
  trackers_.erase(tracker->pointer);
  firstTapTracker_ = tracker;
}

void HoldTapMoveGestureRecognizer::registerSecondTap(const Tracker& tracker) {
  if (firstTapTracker_) {
    firstTapUpTimer_.reset();
    firstTapTracker_->stopTrackingPointer();
    // The first tap's arena is left to the others: its entry stays undecided, this hold ends.
    arena().release(firstTapTracker_->pointer, this);
    firstTapTracker_.reset();
  }
  if (!secondTapDownTimer_ || !secondTapDownTimer_->isActive())
    secondTapDownTimer_ = std::make_unique<common::OneShotTimer>(timerContext(), kSecondTapHold, [this] { resolveDrag(); });
  arena().hold(tracker->pointer, this);
  secondTapTracker_ = tracker;
}

// Reached from the hold timer or from the first move beyond the slop. Stopping the timer first
// keeps a drag begun by a move from being started again when the hold would have ended.
void HoldTapMoveGestureRecognizer::resolveDrag() {
  secondTapDownTimer_.reset();
  if (firstTapTracker_) firstTapTracker_->entry.resolve(GestureDisposition::accepted);
  if (secondTapTracker_) secondTapTracker_->entry.resolve(GestureDisposition::accepted);
  dragAccepted_ = true;
  // The start carries no real position, only the device kind of the latest tracked down.
  const DragStartDetails details{{}, {0, 0}, lastDownEvent_ ? std::optional(lastDownEvent_->kind) : std::nullopt};
  invokeCallback("onHoldDragStart", [&] { if (onHoldDragStart) onHoldDragStart(details); });
}

void HoldTapMoveGestureRecognizer::reject(Tracker tracker) {
  try {
    dragAccepted_ = false;
    // Erased before the entry is resolved, so a nested rejectGesture no longer finds this tracker
    // in the map.
    trackers_.erase(tracker->pointer);
    tracker->entry.resolve(GestureDisposition::rejected);
    tracker->stopTrackingPointer();
    reset();
  } catch (const std::exception& error) {
    qDebug().noquote() << "Failed to _reject:" << error.what();
  }
}

void HoldTapMoveGestureRecognizer::rejectSlot(const Tracker& tracker) {
  tracker->entry.resolve(GestureDisposition::rejected);
  tracker->stopTrackingPointer();
  arena().release(tracker->pointer, this);
}

void HoldTapMoveGestureRecognizer::reset() {
  dragAccepted_ = false;
  firstTapUpTimer_.reset();
  secondTapDownTimer_.reset();
  if (firstTapTracker_) {
    // The slot is emptied before its entry is rejected, so a call back into this class does not
    // meet a half-rejected first tap.
    const Tracker first = std::move(firstTapTracker_);
    firstTapTracker_.reset();
    rejectSlot(first);
    if (secondTapTracker_) {
      const Tracker second = std::move(secondTapTracker_);
      secondTapTracker_.reset();
      rejectSlot(second);
    }
  }
  firstTapTracker_.reset();
  secondTapTracker_.reset();
  // Resolving an entry may call back and change trackers_, so the loop runs over a detached map.
  const std::map<int, Tracker> remaining = std::move(trackers_);
  trackers_.clear();
  for (const auto& [pointer, tracker] : remaining) {
    tracker->entry.resolve(GestureDisposition::rejected);
    tracker->stopTrackingPointer();
  }
}

void HoldTapMoveGestureRecognizer::rejectGesture(int pointer) {
  Tracker tracker;
  if (auto found = trackers_.find(pointer); found != trackers_.end())
    tracker = found->second;
  else if (firstTapTracker_ && firstTapTracker_->pointer == pointer)
    tracker = firstTapTracker_;
  if (tracker) reject(tracker);
}

}  // namespace gestures
