/*
 * Switches a session to another display in place, or packs the choice into a JSON request for the
 * main window. The first path tells both the core and the session's model; the second touches
 * neither and only sends a message.
 */
#include "common/monitor_session.h"

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "utils/launch_state.h"

namespace common {

void openMonitorInTheSameTab(int display, models::FFI& session, const models::PeerInfo& pi,
                             SameTabOptions options) {
  models::FfiModel& model = *session.ffiModel;
  if (options.recordSelection) {
    model._userSelectedDisplay = display;
    model._cancelPendingMonitorRestore();
  }
  std::vector<int32_t> displays;
  if (display == -1) {
    // The core gets a list of indices, never -1: with three displays, -1 becomes 0, 1, 2.
    for (size_t i = 0; i < pi.displays.size(); ++i) displays.push_back(static_cast<int32_t>(i));
  } else {
    displays.push_back(display);
  }
  // Going from all displays to a single one drops the held image before the switch starts; a
  // change between two single displays keeps it.
  if (pi.currentDisplay == -1 && display != -1) session.imageModel->disposeImage();
  engine::Engine& window = session.window();
  engine::spawn(models::platformFFI(window).ffiBind().sessionSwitchDisplay(true, session.sessionId, displays));
  model.switchToNewDisplay(display, session.sessionId, session.id, options.updateCursorPos);
}

std::string openMonitorSessionRequest(engine::Engine& window, int display, const std::string& peerId,
                                      const models::PeerInfo& pi, const std::optional<QRectF>& screenRect) {
  // Without a recorded window type the request is made as for a remote desktop window.
  const consts::WindowType type =
      utils::launchState(window).currentWindowType.value_or(consts::WindowType::RemoteDesktop);
  nlohmann::ordered_json request;
  request["window_id"] = state_model::stateGlobal(window).windowId;
  request["peer_id"] = peerId;
  request["display"] = display;
  // The count covers all of the peer's displays, whichever one is asked for.
  request["display_count"] = pi.displays.size();
  request["window_type"] = static_cast<int>(type);
  if (screenRect) {
    // Edges are sent, not a size: a rectangle at (100, 50) of 800 by 600 gives l 100, t 50, r 900,
    // b 650.
    request["screen_rect"] = {{"l", screenRect->left()},
                              {"t", screenRect->top()},
                              {"r", screenRect->right()},
                              {"b", screenRect->bottom()}};
  }
  return request.dump();
}

void openMonitorInNewTabOrWindow(engine::Engine& window, int display, const std::string& peerId,
                                 const models::PeerInfo& pi, const std::optional<QRectF>& screenRect) {
  engine::MethodChannel calls(window.appMessenger(), engine::channels::kInterWindow);
  const std::string request = openMonitorSessionRequest(window, display, peerId, pi, screenRect);
  // The request travels as JSON text inside the call's map, so the receiver has to parse
  // "arguments" itself.
  calls.invokeMethod("invoke", engine::makeMap({{"targetWindowId", int64_t{0}},
                                                 {"method", std::string("open_monitor_session")},
                                                 {"arguments", request}}));
}

}  // namespace common
