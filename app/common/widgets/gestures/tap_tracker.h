#pragma once
// One pointer followed by the hold-tap and two-finger tap recognizers: where and with which buttons it went
// down, its arena entry, and a 40 ms countdown started when it went down.
#include <QObject>
#include <QPointF>
#include <chrono>
#include <cstdint>

#include "common/timers.h"
#include "common/widgets/gestures/arena.h"
#include "common/widgets/gestures/pointer_router.h"

namespace gestures {

// A flag that a one-shot timer raises.
class CountdownZoned {
 public:
  CountdownZoned(QObject* context, std::chrono::milliseconds duration);
  bool timedOut() const { return timedOut_; }

 private:
  bool timedOut_ = false;
  common::OneShotTimer timer_;  // cancelled when this goes, so it never raises a gone flag
};

class TapTracker {
 public:
  TapTracker(const PointerEvent& down, GestureArenaEntry entry, PointerRouter& router, QObject* timerContext,
             std::chrono::milliseconds minTime = std::chrono::milliseconds(40));
  ~TapTracker() { stopTrackingPointer(); }
  TapTracker(const TapTracker&) = delete;
  TapTracker& operator=(const TapTracker&) = delete;

  const int pointer;
  GestureArenaEntry entry;
  const QPointF initialPosition;
  const int downButtons;

  bool isWithinGlobalTolerance(const PointerEvent& event, double tolerance) const;
  bool hasElapsedMinTime() const { return minTimeCountdown_.timedOut(); }
  bool hasSameButton(const PointerEvent& event) const { return event.buttons == downButtons; }
  void startTrackingPointer(PointerRoute handler, const QTransform& transform);
  void stopTrackingPointer();
  bool isTracking() const { return route_ != 0; }

 private:
  PointerRouter& router_;
  CountdownZoned minTimeCountdown_;
  std::uint64_t route_ = 0;
};

}  // namespace gestures
