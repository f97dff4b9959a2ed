#pragma once
// Native relative mouse mode: one state for the process; whole-point mouse deltas go to one window's host channel.
#include <memory>
#include <optional>

#include "appkit/events.h"
#include "engine/method_channel.h"

namespace launcher {

class RelativeMouseState {
 public:
  static std::shared_ptr<RelativeMouseState> shared();

  bool enabled = false;
  std::optional<appkit::MonitorHandle> eventMonitor;
  std::weak_ptr<const engine::MethodChannel> deltaChannel;
  double accumulatedDeltaX = 0;
  double accumulatedDeltaY = 0;

  // True when the mode is on afterwards.
  bool enable(const std::shared_ptr<const engine::MethodChannel>& channel);
  void disable();
  // The monitor's handler: sends whole-point deltas and always passes the event on unchanged.
  appkit::Event handleEvent(const appkit::Event& event);

 private:
  void reset();
};

// Mouse moved and left, right and other mouse dragged.
inline constexpr appkit::EventMask kRelativeMouseEventMask = 0x080000E0;

}  // namespace launcher
