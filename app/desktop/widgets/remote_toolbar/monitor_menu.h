#pragma once
// Choosing the display a session shows: the Monitor menu with its layout miniature (or the row of monitor
// buttons on the bar), and the two switch buttons that step to the next display.
#include <QRectF>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/widgets/remote_toolbar/docking.h"

namespace engine {
class Engine;
}
namespace models {
class FFI;
struct Display;
}  // namespace models

namespace remote_toolbar {

// One display's box in the miniature, in the miniature's coordinates.
struct MonitorTile {
  QRectF box;
  bool numbered = false;  // a box without area gets no number
};
struct MonitorLayout {
  std::vector<MonitorTile> tiles;
  QSizeF size{0, 0};  // nothing without a display rectangle with area
};
// The miniature of the displays in their bounding rectangle, three quarters of a 32-high button.
MonitorLayout monitorLayout(const std::optional<QRectF>& bounds, const std::vector<models::Display>& displays);

// Steps to the next display of the session.
class MonitorCycle {
 public:
  MonitorCycle(engine::Engine& window, std::string id, std::shared_ptr<models::FFI> ffi);
  int total() const { return total_; }
  // The current display's number, "*" while all are shown.
  std::string label() const;
  std::string tooltip() const;
  void next();

 private:
  bool inRange() const { return current_ >= 0 && current_ < total_; }
  engine::Engine& window_;
  std::string id_;
  std::shared_ptr<models::FFI> ffi_;
  int total_;
  int current_;
};

// Whether a display switch is offered while the session's privacy mode is as it is.
bool displaySwitchAllowed(engine::Engine& window, const std::string& id, const models::FFI& ffi);

// Null when there is nothing to show.
QWidget* mainMonitorSwitchButton(engine::Engine& window, const std::string& id, std::shared_ptr<models::FFI> ffi);
QWidget* minimizedMonitorSwitchButton(engine::Engine& window, const std::string& id, std::shared_ptr<models::FFI> ffi);
QWidget* monitorMenu(engine::Engine& window, const std::string& id, std::shared_ptr<models::FFI> ffi,
                     ToolbarEdge toolbarEdge);

}  // namespace remote_toolbar
