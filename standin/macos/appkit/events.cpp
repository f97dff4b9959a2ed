/*
 * Keeps one process-wide table of event monitors and passes an event through those whose mask
 * matches, in the order of their handles. Installing a monitor while an application object exists
 * also puts a single filter on that object, which turns Qt mouse moves into motion events and
 * sends them down the same path. A handler that answers none ends the chain, and the filter then
 * stops Qt from delivering the move.
 */
#include "appkit/events.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWindow>
#include <map>

#include "appkit/cursor.h"
#include "appkit/simulated_mac.h"

namespace appkit {
namespace {

struct Monitor {
  EventMask mask;
  EventHandler handler;
};

// Turns Qt's mouse moves into motion events with deltas; while mouse and cursor are dissociated
// the cursor is held where it was, as on the real system.
class MouseMotionFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseMove || !qobject_cast<QWindow*>(watched)) return false;
    auto mouse = static_cast<QMouseEvent*>(event);
    QPointF position = mouse->globalPosition();
    // The first move has nothing to compare with, so both of its deltas are 0.
    QPointF previous = last_.value_or(position);
    last_ = position;
    Event motion{typeOf(mouse->buttons()), position.x() - previous.x(), position.y() - previous.y()};
    if (!mouseAndCursorAssociated() && (motion.deltaX != 0 || motion.deltaY != 0)) {
      QCursor::setPos(previous.toPoint());
      // Going back to the held point keeps the warp from counting as motion: from 100 to 105 gives
      // delta 5, and the move back to 100 then gives 0.
      last_ = previous;
    }
    return !dispatchLocalEvent(motion).has_value();
  }

 private:
  static EventType typeOf(Qt::MouseButtons buttons) {
    if (buttons & Qt::LeftButton) return EventType::leftMouseDragged;
    if (buttons & Qt::RightButton) return EventType::rightMouseDragged;
    if (buttons != Qt::NoButton) return EventType::otherMouseDragged;
    return EventType::mouseMoved;
  }
  std::optional<QPointF> last_;
};

struct Monitors {
  std::map<MonitorHandle, Monitor> installed;
  MonitorHandle next = 1;
  MouseMotionFilter* filter = nullptr;
};

Monitors& monitors() {
  static Monitors m;
  return m;
}

}  // namespace

std::optional<MonitorHandle> addLocalMonitorForEvents(EventMask mask, EventHandler handler) {
  if (simulatedMac().failMonitorInstall) return std::nullopt;
  auto& m = monitors();
  if (!m.filter && QCoreApplication::instance()) {
    m.filter = new MouseMotionFilter;
    m.filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(m.filter);
  }
  MonitorHandle handle = m.next++;
  m.installed[handle] = Monitor{mask, std::move(handler)};
  return handle;
}

void removeMonitor(MonitorHandle handle) { monitors().installed.erase(handle); }

size_t installedMonitorCount() { return monitors().installed.size(); }

std::optional<Event> dispatchLocalEvent(const Event& event) {
  std::optional<Event> current = event;
  // Because a copy is walked, a monitor removed by an earlier handler still gets this event, and
  // one added meanwhile does not.
  auto installed = monitors().installed;  // a handler may remove monitors
  for (const auto& [handle, monitor] : installed) {
    if (!current) break;
    // The mask is tested against the current type, since an earlier handler may have answered a
    // different event.
    if (monitor.mask & maskFor(current->type)) current = monitor.handler(*current);
  }
  return current;
}

}  // namespace appkit
