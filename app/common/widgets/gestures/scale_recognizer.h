#pragma once
// The standard scale recognizer: every pointer down over the view takes part. It wins its arenas once the
// focal point travels beyond the pan slop or the span changes beyond the scale slop; from then on each move
// reports an update (focal point and its delta, scale against the span at the start, pointer count).
// Whenever a pointer is added or lifted the gesture ends (with the velocity of the pointers) and the next
// move starts it again from the pointers then down.
#include <QPointF>
#include <chrono>
#include <deque>
#include <functional>
#include <map>

#include "common/widgets/gestures/details.h"
#include "common/widgets/gestures/recognizer.h"

namespace gestures {

class ScaleGestureRecognizer : public OneSequenceGestureRecognizer {
 public:
  explicit ScaleGestureRecognizer(GestureDispatcher& dispatcher) : OneSequenceGestureRecognizer(dispatcher) {}

  std::function<void(const ScaleStartDetails&)> onStart;
  std::function<void(const ScaleUpdateDetails&)> onUpdate;
  std::function<void(const ScaleEndDetails&)> onEnd;
  double panSlop = 18;
  double scaleSlop = 18;

  void addAllowedPointer(const PointerEvent& down) override;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;
  void dispose() override;

 protected:
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int pointer) override;

 private:
  enum class State { ready, possible, accepted, started };
  struct Sample {
    std::chrono::milliseconds time;
    QPointF position;
  };
  struct Pointer {
    QPointF global;
    QPointF local;
    std::deque<Sample> samples;
  };
  void update();
  void reconfigure();
  void advance(bool shouldStartIfAccepted, bool isMove);
  void start();
  QPointF velocity() const;

  State state_ = State::ready;
  std::map<int, Pointer> pointers_;
  QPointF focal_;
  QPointF localFocal_;
  QPointF previousFocal_;
  QPointF initialFocal_;
  double span_ = 0;
  double initialSpan_ = 0;
};

}  // namespace gestures
