#pragma once
// A tap, then a second press near it that is held (300 ms) or moved: reports the drag's start, its moves
// and its end. The first tap is forgotten 300 ms after its up; a second press within 40 ms of the first
// down, or with other buttons, starts over; one farther than 100 from the first is ignored.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "common/timers.h"
#include "common/widgets/gestures/details.h"
#include "common/widgets/gestures/recognizer.h"
#include "common/widgets/gestures/tap_tracker.h"

namespace gestures {

class HoldTapMoveGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kSlop = 18;
  static constexpr double kSecondTapDistance = 100;
  static constexpr std::chrono::milliseconds kMinTimeBetweenDowns{40};
  static constexpr std::chrono::milliseconds kFirstTapUpWindow{300};
  static constexpr std::chrono::milliseconds kSecondTapHold{300};

  explicit HoldTapMoveGestureRecognizer(GestureDispatcher& dispatcher) : GestureRecognizer(dispatcher) {}
  ~HoldTapMoveGestureRecognizer() override;

  std::function<void(const DragStartDetails&)> onHoldDragStart;
  std::function<void(const DragUpdateDetails&)> onHoldDragUpdate;
  std::function<void(const DragEndDetails&)> onHoldDragEnd;

  bool isPointerAllowed(const PointerEvent& down) const override;
  void addAllowedPointer(const PointerEvent& down) override;
  void rejectGesture(int pointer) override;
  void dispose() override { reset(); }

 private:
  using Tracker = std::shared_ptr<TapTracker>;
  void trackTap(const PointerEvent& down);
  void handleEvent(const PointerEvent& event);
  void registerFirstTap(const Tracker& tracker);
  void registerSecondTap(const Tracker& tracker);
  void resolveDrag();
  void reject(Tracker tracker);  // its own hold: the caller's may be the entry it erases
  void rejectSlot(const Tracker& tracker);
  void reset();

  Tracker firstTapTracker_;
  Tracker secondTapTracker_;
  std::unique_ptr<common::OneShotTimer> firstTapUpTimer_;
  std::unique_ptr<common::OneShotTimer> secondTapDownTimer_;
  bool dragAccepted_ = false;
  std::optional<PointerEvent> lastDownEvent_;
  std::map<int, Tracker> trackers_;
};

}  // namespace gestures
