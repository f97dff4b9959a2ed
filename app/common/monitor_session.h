#pragma once
// Showing another display of a session's peer: in the same tab (switching the session) or in a new tab or
// window (asking the main window to start one more session for the peer).
#include <QRectF>
#include <optional>
#include <string>

namespace engine {
class Engine;
}

namespace models {
class FFI;
class PeerInfo;
}  // namespace models

namespace common {

struct SameTabOptions {
  bool recordSelection = true;  // the choice is the user's: remembered, and a pending restore dropped
  bool updateCursorPos = true;
};

// Display -1 shows all displays. The core call is not awaited.
void openMonitorInTheSameTab(int display, models::FFI& session, const models::PeerInfo& pi,
                             SameTabOptions options = {});

// The ordered "open_monitor_session" request; "screen_rect" only with a rectangle.
std::string openMonitorSessionRequest(engine::Engine& window, int display, const std::string& peerId,
                                      const models::PeerInfo& pi, const std::optional<QRectF>& screenRect);
// Sends the request to the main window; its answer is not awaited.
void openMonitorInNewTabOrWindow(engine::Engine& window, int display, const std::string& peerId,
                                 const models::PeerInfo& pi, const std::optional<QRectF>& screenRect = std::nullopt);

}  // namespace common
