/*
 * Turns mouse events into whole-number deltas for the UI while the mouse is detached from the
 * cursor. Enabling detaches the mouse and installs an event monitor; the monitor feeds
 * handleEvent, which adds up fractions and sends what has become whole. Disabling removes the
 * monitor and attaches the mouse again. The channel is held weakly, so the mode does not keep a
 * window's channel alive.
 */
#include "relative_mouse_state.h"

#include <cmath>

#include "appkit/cursor.h"
#include "appkit/dispatch.h"
#include "appkit/system_log.h"

namespace launcher {
namespace {

// The integer part toward zero, or none when it cannot be taken.
std::optional<int64_t> wholePart(double value) {
  double t = std::trunc(value);
  // The limits are 2^63 and -2^63: the upper one is excluded because it does not fit int64_t, the
  // lower one is allowed because it does. Casting a value outside them would be undefined
  // behaviour.
  if (!std::isfinite(t) || t >= 9.2233720368547758e18 || t < -9.2233720368547758e18) return std::nullopt;
  return static_cast<int64_t>(t);
}

}  // namespace

std::shared_ptr<RelativeMouseState> RelativeMouseState::shared() {
  static auto state = std::make_shared<RelativeMouseState>();
  return state;
}

void RelativeMouseState::reset() {
  deltaChannel.reset();
  accumulatedDeltaX = 0;
  accumulatedDeltaY = 0;
}

bool RelativeMouseState::enable(const std::shared_ptr<const engine::MethodChannel>& channel) {
  // Already on: only the receiver changes, and the monitor and the collected fractions carry on.
  if (enabled) {
    deltaChannel = channel;
    return true;
  }
  if (appkit::CGError error = appkit::associateMouseAndMouseCursorPosition(false); error != appkit::kCGErrorSuccess) {
    appkit::systemLog("[Kestrio] Failed to dissociate mouse from cursor position: %d", error);
    return false;
  }
  deltaChannel = channel;
  accumulatedDeltaX = 0;
  accumulatedDeltaY = 0;
  // The monitor must not own the state; if the state is gone, events pass through untouched.
  std::weak_ptr<RelativeMouseState> weak = shared();
  eventMonitor = appkit::addLocalMonitorForEvents(kRelativeMouseEventMask, [weak](const appkit::Event& event) {
    auto state = weak.lock();
    return state ? state->handleEvent(event) : event;
  });
  if (eventMonitor) {
    enabled = true;
    return true;
  }
  appkit::systemLog("[Kestrio] Failed to create event monitor for relative mouse mode");
  // Without a monitor no deltas would arrive, so the detachment made above is undone.
  appkit::associateMouseAndMouseCursorPosition(true);
  deltaChannel.reset();
  return false;
}

void RelativeMouseState::disable() {
  if (!enabled) return;
  // Cleared first, so an event that still reaches handleEvent is passed on without being counted.
  enabled = false;
  if (eventMonitor) {
    appkit::removeMonitor(*eventMonitor);
    eventMonitor.reset();
  }
  reset();
  if (appkit::CGError error = appkit::associateMouseAndMouseCursorPosition(true); error != appkit::kCGErrorSuccess) {
    appkit::systemLog("[Kestrio] Failed to re-associate mouse with cursor position: %d, scheduling retry...", error);
    appkit::dispatchAfterOnMain(0.05, [] {
      // Switched on again meanwhile: the mouse is meant to stay detached.
      if (shared()->enabled) return;
      if (appkit::CGError retry = appkit::associateMouseAndMouseCursorPosition(true); retry != appkit::kCGErrorSuccess) {
        appkit::systemLog("[Kestrio] Retry failed to re-associate mouse: %d. Cursor may remain locked.", retry);
      }
    });
  }
}

appkit::Event RelativeMouseState::handleEvent(const appkit::Event& event) {
  if (!enabled) return event;
  if (event.deltaX == 0 && event.deltaY == 0) return event;
  accumulatedDeltaX += event.deltaX;
  accumulatedDeltaY += event.deltaY;
  auto ix = wholePart(accumulatedDeltaX);
  auto iy = wholePart(accumulatedDeltaY);
  if (!ix || !iy) {
    // Motion that no integer can carry is dropped.
    accumulatedDeltaX = 0;
    accumulatedDeltaY = 0;
    return event;
  }
  if (*ix == 0 && *iy == 0) return event;
  // Only the whole part is taken off, so slow motion is not lost: two moves of 0.6 make 1.2, which
  // sends 1 and keeps 0.2. Going left, -1.5 sends -1 and keeps -0.5.
  accumulatedDeltaX -= static_cast<double>(*ix);
  accumulatedDeltaY -= static_cast<double>(*iy);
  // If the channel is gone the delta is dropped, since it has already been subtracted.
  if (auto channel = deltaChannel.lock()) {
    channel->invokeMethod("onMouseDelta", engine::makeMap({{"dx", engine::EncodableValue::integer(*ix)},
                                                           {"dy", engine::EncodableValue::integer(*iy)}}));
  }
  return event;
}

}  // namespace launcher
