#pragma once
// The standard long press: one primary pointer held within the slop until the deadline. The down is
// reported at once, the long press at the deadline (once won), then the moves and the up.
#include <chrono>
#include <functional>

#include "common/widgets/gestures/details.h"
#include "common/widgets/gestures/primary_pointer_recognizer.h"

namespace gestures {

class LongPressGestureRecognizer : public PrimaryPointerGestureRecognizer {
 public:
  explicit LongPressGestureRecognizer(GestureDispatcher& dispatcher,
                                      std::chrono::milliseconds deadline = std::chrono::milliseconds(500));
  ~LongPressGestureRecognizer() override;

  std::function<void(const PointerDetails&)> onLongPressDown;
  std::function<void()> onLongPress;
  std::function<void(const PointerDetails&)> onLongPressMoveUpdate;
  std::function<void()> onLongPressUp;
  std::function<void()> onLongPressCancel;

  void addAllowedPointer(const PointerEvent& down) override;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  bool hasCallbacks() const override {
    return onLongPressDown || onLongPress || onLongPressMoveUpdate || onLongPressUp || onLongPressCancel;
  }
  void deadlinePassed() override;
  void handleEvent(const PointerEvent& event) override;
  void reset() override;

 private:
  void fireLongPress();

  bool deadlinePassed_ = false;
  bool fired_ = false;
};

}  // namespace gestures
