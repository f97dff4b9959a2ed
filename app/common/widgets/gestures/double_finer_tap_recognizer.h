#pragma once
// A tap with two fingers: exactly two pointers lifted within 300 ms of the first down, none moved beyond 18,
// report the tap 300 ms after that down. Every later down inside the window reports a tap-down.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "common/timers.h"
#include "common/widgets/gestures/details.h"
#include "common/widgets/gestures/recognizer.h"
#include "common/widgets/gestures/tap_tracker.h"

namespace gestures {

class DoubleFinerTapGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kSlop = 18;
  static constexpr std::chrono::milliseconds kTapWindow{300};

  explicit DoubleFinerTapGestureRecognizer(GestureDispatcher& dispatcher) : GestureRecognizer(dispatcher) {}
  ~DoubleFinerTapGestureRecognizer() override;

  std::function<void(const PointerDetails&)> onDoubleFinerTapDown;
  std::function<void(const PointerDetails&)> onDoubleFinerTap;

  bool isPointerAllowed(const PointerEvent& down) const override;
  void addAllowedPointer(const PointerEvent& down) override;
  void rejectGesture(int pointer) override;
  void dispose() override { reset(); }

 private:
  using Tracker = std::shared_ptr<TapTracker>;
  void handleEvent(const PointerEvent& event);
  void checkTimeout();
  void resolveTap();
  // Takes its own hold on the tracker: the caller's may be the entry it erases.
  void reject(Tracker tracker);
  void reset();

  std::unique_ptr<common::OneShotTimer> firstTapDownTimer_;
  std::optional<PointerEvent> firstDownEvent_;
  bool gestureStarted_ = false;
  std::set<int> upPointers_;
  std::map<int, Tracker> trackers_;
};

}  // namespace gestures
