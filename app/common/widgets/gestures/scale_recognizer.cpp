/*
 * Turns the down, move and lift events of several pointers into the start, update and end
 * callbacks of one pan and scale gesture. handleEvent stores the pointer's position, has update
 * recompute the shared focal point and span, then lets reconfigure and advance drive state_ from
 * ready through possible and accepted to started. Both read the focal and span fields, so update
 * has to run before them.
 */
#include "common/widgets/gestures/scale_recognizer.h"

#include <QLineF>
#include <cmath>

namespace gestures {
namespace {
constexpr std::chrono::milliseconds kVelocityWindow{100};
}

void ScaleGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  startTrackingPointer(down.pointer, down.transform);
  if (state_ == State::ready) state_ = State::possible;
  // A finger added to a gesture already won is claimed at once.
  if (state_ == State::accepted || state_ == State::started) resolvePointer(down.pointer, GestureDisposition::accepted);
}

void ScaleGestureRecognizer::handleEvent(const PointerEvent& event) {
  switch (event.type) {
    case PointerEventType::down:
    case PointerEventType::move: {
      Pointer& pointer = pointers_[event.pointer];
      pointer.global = event.position;
      pointer.local = event.localPosition();
      pointer.samples.push_back({event.timeStamp, event.position});
      // Samples more than 100 ms older than this event are dropped. After a longer pause only the
      // new one is left, which velocity counts as zero.
      while (pointer.samples.size() > 1 && event.timeStamp - pointer.samples.front().time > kVelocityWindow)
        pointer.samples.pop_front();
      update();
      if (event.type == PointerEventType::down) reconfigure();
      advance(event.type == PointerEventType::move, event.type == PointerEventType::move);
      break;
    }
    case PointerEventType::up:
    case PointerEventType::cancel:
      update();
      reconfigure();  // ends a running gesture with the lifted pointer's velocity still counted
      pointers_.erase(event.pointer);
      // The focal point jumps when a pointer leaves, so the baselines are taken again from those
      // that remain. The call above has already left started, so this one sends no second onEnd.
      update();
      reconfigure();
      stopTrackingPointer(event.pointer);
      break;
  }
}

void ScaleGestureRecognizer::update() {
  if (pointers_.empty()) return;
  QPointF globalSum, localSum;
  for (const auto& [id, pointer] : pointers_) {
    globalSum += pointer.global;
    localSum += pointer.local;
  }
  const double count = static_cast<double>(pointers_.size());
  focal_ = globalSum / count;
  localFocal_ = localSum / count;
  double spanSum = 0;
  // The span is the mean distance to the focal point, not between fingers: two fingers 100 apart
  // give 50, and at 150 apart 75, a scale of 1.5. With two fingers a scaleSlop of 18 thus takes a
  // change of more than 36 in their distance. A single finger has span 0, and advance then reports
  // scale 1.
  for (const auto& [id, pointer] : pointers_) spanSum += QLineF(focal_, pointer.global).length();
  span_ = spanSum / count;
}

void ScaleGestureRecognizer::reconfigure() {
  initialFocal_ = focal_;
  previousFocal_ = focal_;
  initialSpan_ = span_;
  if (state_ != State::started) return;
  // Back to accepted, not ready, because the arena is already won: the next move calls start
  // without a new slop test.
  state_ = State::accepted;
  const ScaleEndDetails details{velocity(), static_cast<int>(pointers_.size())};
  invokeCallback("onEnd", [&] { if (onEnd) onEnd(details); });
}

void ScaleGestureRecognizer::advance(bool shouldStartIfAccepted, bool isMove) {
  if (state_ == State::possible) {
    const bool panned = QLineF(initialFocal_, focal_).length() > panSlop;
    const bool scaled = std::abs(span_ - initialSpan_) > scaleSlop;
    // If acceptGesture runs within this call, state_ is started on return and the same move goes
    // on to send the first onUpdate below.
    if (panned || scaled) resolve(GestureDisposition::accepted);
  } else if (state_ == State::accepted && shouldStartIfAccepted) {
    start();
  }
  if (state_ == State::started && isMove) {
    const ScaleUpdateDetails details{focal_, localFocal_, focal_ - previousFocal_,
                                     initialSpan_ > 0 ? span_ / initialSpan_ : 1.0,
                                     static_cast<int>(pointers_.size())};
    invokeCallback("onUpdate", [&] { if (onUpdate) onUpdate(details); });
  }
  previousFocal_ = focal_;
}

void ScaleGestureRecognizer::start() {
  state_ = State::started;
  previousFocal_ = focal_;
  const ScaleStartDetails details{focal_, localFocal_, static_cast<int>(pointers_.size())};
  invokeCallback("onStart", [&] { if (onStart) onStart(details); });
}

void ScaleGestureRecognizer::acceptGesture(int) {
  if (state_ == State::possible) {
    // The move that won keeps its travel for the first update.
    const QPointF before = previousFocal_;
    start();
    previousFocal_ = before;
  }
}

void ScaleGestureRecognizer::rejectGesture(int pointer) {
  pointers_.erase(pointer);
  update();
  stopTrackingPointer(pointer);
}

void ScaleGestureRecognizer::didStopTrackingLastPointer(int) {
  // Still possible here means that no slop was passed, so the claim is given up before the state
  // is cleared for the next sequence.
  if (state_ == State::possible) resolve(GestureDisposition::rejected);
  state_ = State::ready;
  pointers_.clear();
}

void ScaleGestureRecognizer::dispose() {
  resolve(GestureDisposition::rejected);
  pointers_.clear();
  state_ = State::ready;
}

// Averages the pointers' velocities in units per second. A finger that moved 30 in 50 ms gives
// 600, but beside a second, still finger the result is 300, since a pointer without usable samples
// still counts in the divisor.
QPointF ScaleGestureRecognizer::velocity() const {
  if (pointers_.empty()) return {};
  QPointF sum;
  for (const auto& [id, pointer] : pointers_) {
    if (pointer.samples.size() < 2) continue;
    const Sample& first = pointer.samples.front();
    const Sample& last = pointer.samples.back();
    const double seconds = std::chrono::duration<double>(last.time - first.time).count();
    if (seconds > 0) sum += (last.position - first.position) / seconds;
  }
  return sum / static_cast<double>(pointers_.size());
}

}  // namespace gestures

