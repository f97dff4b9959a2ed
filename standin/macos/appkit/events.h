#pragma once
// Mouse events and local event monitors (events delivered to this application only).
#include <QPointF>
#include <cstdint>
#include <functional>
#include <optional>

namespace appkit {

enum class EventType : int {
  leftMouseDown = 1,
  leftMouseUp = 2,
  rightMouseDown = 3,
  rightMouseUp = 4,
  mouseMoved = 5,
  leftMouseDragged = 6,
  rightMouseDragged = 7,
  otherMouseDragged = 27,
};

using EventMask = uint64_t;
constexpr EventMask maskFor(EventType type) { return EventMask(1) << static_cast<int>(type); }

struct Event {
  EventType type = EventType::mouseMoved;
  double deltaX = 0;
  double deltaY = 0;
};

// A handler answers the event to deliver, or none to swallow it.
using EventHandler = std::function<std::optional<Event>(const Event&)>;
using MonitorHandle = int;

// None when the monitor cannot be installed.
std::optional<MonitorHandle> addLocalMonitorForEvents(EventMask mask, EventHandler handler);
void removeMonitor(MonitorHandle handle);
size_t installedMonitorCount();

// Passes an event through the monitors whose mask holds its type; answers what is delivered.
std::optional<Event> dispatchLocalEvent(const Event& event);

}  // namespace appkit
