#pragma once
// The standard double tap: a tap, then within the timeout a second one near the first. The second down is
// reported at once; the double tap when the second pointer goes up. The first tap's arena is held
// meanwhile, so a plain tap waits for the timeout.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "common/timers.h"
#include "common/widgets/gestures/details.h"
#include "common/widgets/gestures/recognizer.h"

namespace gestures {

class DoubleTapGestureRecognizer : public GestureRecognizer {
 public:
  explicit DoubleTapGestureRecognizer(GestureDispatcher& dispatcher);
  ~DoubleTapGestureRecognizer() override;

  std::function<void(const PointerDetails&)> onDoubleTapDown;
  std::function<void()> onDoubleTap;
  std::function<void()> onDoubleTapCancel;
  double slop = 18;
  double secondTapDistance = 100;
  std::chrono::milliseconds timeout{300};

  bool isPointerAllowed(const PointerEvent& down) const override;
  void addAllowedPointer(const PointerEvent& down) override;
  void rejectGesture(int pointer) override;
  void dispose() override { reset(); }

 private:
  struct Tracker {
    int pointer;
    GestureArenaEntry entry;
    QPointF initialPosition;
    std::uint64_t route = 0;
  };
  void handleEvent(const PointerEvent& event);
  void registerFirstTap(Tracker tracker);
  void registerSecondTap(Tracker tracker);
  void stopRoute(Tracker& tracker);
  void reset();

  std::optional<Tracker> firstTap_;
  std::optional<Tracker> tracking_;
  std::unique_ptr<common::OneShotTimer> timer_;
};

}  // namespace gestures
