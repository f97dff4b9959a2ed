#pragma once
// The standard long press: one primary pointer held within the slop until the deadline. The down is
// reported at once, the long press at the deadline (once won), then the moves and the up.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "common/timers.h"
#include "common/widgets/gestures/details.h"
#include "common/widgets/gestures/recognizer.h"

namespace gestures {

class LongPressGestureRecognizer : public OneSequenceGestureRecognizer {
 public:
  explicit LongPressGestureRecognizer(GestureDispatcher& dispatcher,
                                      std::chrono::milliseconds deadline = std::chrono::milliseconds(500));
  ~LongPressGestureRecognizer() override;

  std::function<void(const PointerDetails&)> onLongPressDown;
  std::function<void()> onLongPress;
  std::function<void(const PointerDetails&)> onLongPressMoveUpdate;
  std::function<void()> onLongPressUp;
  std::function<void()> onLongPressCancel;
  double slop = 18;

  bool isPointerAllowed(const PointerEvent& down) const override;
  void addAllowedPointer(const PointerEvent& down) override;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;
  void dispose() override { reset(); }

 protected:
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int) override {}

 private:
  void deadlinePassed();
  void fireLongPress();
  void giveUp();
  void reset();

  std::chrono::milliseconds deadline_;
  std::optional<PointerEvent> down_;
  bool won_ = false;
  bool deadlinePassed_ = false;
  bool fired_ = false;
  std::unique_ptr<common::OneShotTimer> deadlineTimer_;
};

}  // namespace gestures
