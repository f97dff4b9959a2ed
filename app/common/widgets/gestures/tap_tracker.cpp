/*
 * Follows a single pointer for a recognizer: it holds the pointer's route in the router, measures
 * its distance from where it went down and tells whether a minimum time has passed. The destructor
 * removes the route, so the router must outlive the tracker.
 */
#include "common/widgets/gestures/tap_tracker.h"

#include <QLineF>

namespace gestures {

CountdownZoned::CountdownZoned(QObject* context, std::chrono::milliseconds duration)
    : timer_(context, duration, [this] { timedOut_ = true; }) {}

TapTracker::TapTracker(const PointerEvent& down, GestureArenaEntry entry, PointerRouter& router,
                       QObject* timerContext, std::chrono::milliseconds minTime)
    : pointer(down.pointer),
      entry(entry),
      initialPosition(down.position),
      downButtons(down.buttons),
      router_(router),
      minTimeCountdown_(timerContext, minTime) {}

bool TapTracker::isWithinGlobalTolerance(const PointerEvent& event, double tolerance) const {
  return QLineF(initialPosition, event.position).length() <= tolerance;
}

void TapTracker::startTrackingPointer(PointerRoute handler, const QTransform& transform) {
  // A route_ of 0 stands for not tracking; a second start keeps the first handler.
  if (route_) return;
  route_ = router_.addRoute(pointer, std::move(handler), transform);
}

void TapTracker::stopTrackingPointer() {
  if (!route_) return;
  router_.removeRoute(pointer, route_);
  route_ = 0;
}

}  // namespace gestures
