/*
 * Recognizes two pointers going down and up within one time window. The first down starts the
 * timer; each allowed down gets a tracker and a held arena entry, and ups are merely recorded.
 * Nothing is decided at the second up: checkTimeout counts the ups when the window ends, then
 * accepts the entries or gives them up.
 */
#include "common/widgets/gestures/double_finer_tap_recognizer.h"

#include <QDebug>

namespace gestures {

DoubleFinerTapGestureRecognizer::~DoubleFinerTapGestureRecognizer() { firstTapDownTimer_.reset(); }

bool DoubleFinerTapGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  if (down.buttons != kPrimaryButton) return false;
  // Without a callback to serve, it stays out of the arena and does not compete with other
  // recognizers.
  if (!onDoubleFinerTapDown && !onDoubleFinerTap) return false;
  return GestureRecognizer::isPointerAllowed(down);
}

void DoubleFinerTapGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  qDebug() << "addAllowedPointer";
  if (!gestureStarted_) {
    gestureStarted_ = true;
    firstDownEvent_ = down;
    if (!firstTapDownTimer_ || !firstTapDownTimer_->isActive())
      firstTapDownTimer_ = std::make_unique<common::OneShotTimer>(timerContext(), kTapWindow, [this] { checkTimeout(); });
  } else if (onDoubleFinerTapDown) {
    const PointerDetails details{down.position, down.localPosition(), getKindForPointer(down.pointer)};
    invokeCallback("onDoubleFinerTapDown", [&] { onDoubleFinerTapDown(details); });
  }
  GestureArenaEntry entry = arena().add(down.pointer, this);
  auto tracker = std::make_shared<TapTracker>(down, entry, router(), timerContext());
  trackers_[down.pointer] = tracker;
  tracker->startTrackingPointer([this](const PointerEvent& event) { handleEvent(event); }, down.transform);
  // Without the hold, the sweep at the pointer's up could give the arena to another member before
  // the window ends.
  arena().hold(down.pointer, this);
}

void DoubleFinerTapGestureRecognizer::handleEvent(const PointerEvent& event) {
  auto found = trackers_.find(event.pointer);
  if (found == trackers_.end()) return;
  // A copy of the shared pointer keeps the tracker alive while reject erases it from the map.
  const Tracker tracker = found->second;
  switch (event.type) {
    case PointerEventType::up:
      qDebug() << "PointerUpEvent";
      upPointers_.insert(event.pointer);
      break;
    case PointerEventType::move:
      if (!tracker->isWithinGlobalTolerance(event, kSlop)) reject(tracker);
      break;
    case PointerEventType::cancel:
      reject(tracker);
      break;
    case PointerEventType::down:
      break;
  }
}

void DoubleFinerTapGestureRecognizer::checkTimeout() {
  gestureStarted_ = false;
  // Exactly two: with one finger still down the count is 1, and with three lifted it is 3; both
  // give up. A pointer dropped for moving too far is no longer tracked, so its up is not counted.
  if (upPointers_.size() == 2)
    resolveTap();
  else
    reset();
  upPointers_.clear();
}

void DoubleFinerTapGestureRecognizer::resolveTap() {
  if (onDoubleFinerTap) {
    // Positions are left empty; only the device kind of the first down is reported.
    const PointerDetails details{{}, {}, firstDownEvent_ ? std::optional(firstDownEvent_->kind) : std::nullopt};
    invokeCallback("onDoubleFinerTap", [&] { onDoubleFinerTap(details); });
  }
  const std::map<int, Tracker> trackers = trackers_;
  for (const auto& [pointer, tracker] : trackers) tracker->entry.resolve(GestureDisposition::accepted);
  reset();
}

void DoubleFinerTapGestureRecognizer::reject(Tracker tracker) {
  // Erased before resolving, because the arena answers a rejection by calling rejectGesture, which
  // must find nothing or it would reject again.
  trackers_.erase(tracker->pointer);
  tracker->entry.resolve(GestureDisposition::rejected);
  tracker->stopTrackingPointer();
}

void DoubleFinerTapGestureRecognizer::reset() {
  firstTapDownTimer_.reset();
  // Iterates over a copy, since reject erases from trackers_.
  const std::map<int, Tracker> trackers = trackers_;
  for (const auto& [pointer, tracker] : trackers) reject(tracker);
}

void DoubleFinerTapGestureRecognizer::rejectGesture(int pointer) {
  if (auto found = trackers_.find(pointer); found != trackers_.end()) reject(found->second);
}

}  // namespace gestures
