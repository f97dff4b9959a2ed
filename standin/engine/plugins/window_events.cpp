/*
 * Translates one Qt event on a window into the event names that App is told. Window states are
 * compared before and after, using the old states in the event and the window's current ones, so
 * one event may give several names or none. Names for what was left come before names for what was
 * entered.
 */
#include "engine/plugins/window_events.h"

#include <QWindowStateChangeEvent>

namespace engine {
namespace {

void stateChanges(Qt::WindowStates before, Qt::WindowStates after, std::vector<std::string>& names) {
  auto entered = [&](Qt::WindowState s) { return !before.testFlag(s) && after.testFlag(s); };
  auto left = [&](Qt::WindowState s) { return before.testFlag(s) && !after.testFlag(s); };
  if (left(Qt::WindowMinimized)) names.push_back("restore");
  if (left(Qt::WindowFullScreen)) names.push_back("leave-full-screen");
  // Maximized to full screen gives only "enter-full-screen"; the way back gives
  // "leave-full-screen", then "maximize".
  if (left(Qt::WindowMaximized) && !entered(Qt::WindowFullScreen)) names.push_back("unmaximize");
  if (entered(Qt::WindowMaximized)) names.push_back("maximize");
  if (entered(Qt::WindowFullScreen)) names.push_back("enter-full-screen");
  if (entered(Qt::WindowMinimized)) names.push_back("minimize");
}

}  // namespace

std::vector<std::string> windowEventNames(const QWidget& window, const QEvent& event) {
  std::vector<std::string> names;
  switch (event.type()) {
    case QEvent::WindowStateChange:
      stateChanges(static_cast<const QWindowStateChangeEvent&>(event).oldState(), window.windowState(), names);
      break;
    case QEvent::Move: names.push_back("move"); break;
    case QEvent::Resize: names.push_back("resize"); break;
    case QEvent::WindowActivate: names.push_back("focus"); break;
    case QEvent::WindowDeactivate: names.push_back("blur"); break;
    default: break;
  }
  return names;
}

}  // namespace engine
