#pragma once
// One-finger pan, two-finger scale and three-finger vertical drag, told apart by the number of fingers on the
// scale recognizer's updates. A change of that number starts the new gesture at once, or, where a
// gesture with more fingers was running, only after 200 ms without updates; an end returns to none 200 ms
// later unless an update comes first.
#include <chrono>
#include <functional>
#include <memory>

#include "common/timers.h"
#include "common/widgets/gestures/details.h"
#include "common/widgets/gestures/scale_recognizer.h"

namespace gestures {

enum class GestureState { none, oneFingerPan, twoFingerScale, threeFingerVerticalDrag };

class CustomTouchGestureRecognizer : public ScaleGestureRecognizer {
 public:
  static constexpr std::chrono::milliseconds kDebounce{200};

  explicit CustomTouchGestureRecognizer(GestureDispatcher& dispatcher);

  std::function<void(const DragStartDetails&)> onOneFingerPanStart;
  std::function<void(const DragUpdateDetails&)> onOneFingerPanUpdate;
  std::function<void(const DragEndDetails&)> onOneFingerPanEnd;
  std::function<void()> onOneFingerPanCancel;
  std::function<void(const ScaleStartDetails&)> onTwoFingerScaleStart;
  std::function<void(const ScaleUpdateDetails&)> onTwoFingerScaleUpdate;
  std::function<void(const ScaleEndDetails&)> onTwoFingerScaleEnd;
  std::function<void(const DragUpdateDetails&)> onThreeFingerVerticalDragUpdate;

  GestureState gestureState() const { return gestureState_; }
  void setGestureState(GestureState state) { gestureState_ = state; }
  void rejectGesture(int pointer) override;

 private:
  void scaleUpdate(const ScaleUpdateDetails& details);
  void scaleEnd(const ScaleEndDetails& details);
  void startOneFingerPan(const ScaleUpdateDetails& details, const char* log);
  void startTwoFingerScale(const ScaleUpdateDetails& details, const char* log);
  void debounce(std::function<void()> fn);

  GestureState gestureState_ = GestureState::none;
  std::unique_ptr<common::OneShotTimer> debounceTimer_;
};

}  // namespace gestures
