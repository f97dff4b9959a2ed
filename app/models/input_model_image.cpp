// The input model's handlers of pointer events over the remote image: which events may reach the peer, the
// mouse-event records they make, the wheel, the start of a trackpad gesture, the HID taps and the other
// windows' coordinates for drags that leave this window.
#include <QDebug>
#include <cmath>

#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/canvas_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "utils/multi_window_manager.h"
#include "utils/window_manager.h"

namespace models {

namespace {

constexpr auto kDownLogInterval = std::chrono::seconds(1);
constexpr auto kHidTapHold = std::chrono::milliseconds(100);

// Members in the order type, x, y, each a quoted text, a blank after each colon and comma.
std::string wheelText(int x, int y) {
  // dump() would not give this text, as it writes no blanks by default; wheelText(0, -1) gives
  // {"type": "wheel", "x": "0", "y": "-1"}.
  return "{\"type\": \"wheel\", \"x\": \"" + std::to_string(x) + "\", \"y\": \"" + std::to_string(y) + "\"}";
}

// Only the direction survives, with its sign turned: 120 gives -1 and -53 gives 1, while 0.6 is
// cut to 0 and gives 0.
int wheelStep(double delta) {
  const auto n = static_cast<int64_t>(delta);
  return n > 0 ? -1 : n < 0 ? 1 : 0;
}

}  // namespace

std::string pointerDeviceKindName(PointerDeviceKind kind) {
  switch (kind) {
    case PointerDeviceKind::mouse: return "mouse";
    case PointerDeviceKind::touch: return "touch";
    case PointerDeviceKind::stylus: return "stylus";
    case PointerDeviceKind::invertedStylus: return "invertedStylus";
    case PointerDeviceKind::trackpad: return "trackpad";
    case PointerDeviceKind::unknown: return "unknown";
  }
  return "unknown";
}

// View-only sessions still let events through when the local cursor is to be shown; a camera
// session blocks them either way.
bool InputModel::_blockedPointer(const PointerEvent&) const {
  return (isViewOnly() && !showMyCursor()) || isViewCamera();
}

void InputModel::_logPointerDown(const PointerEvent& event) {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastDownLog_ < kDownLogInterval) return;
  lastDownLog_ = now;
  qDebug().noquote() << "onPointDownImage" << QString::fromStdString(pointerDeviceKindName(event.kind));
}

void InputModel::onPointDownImage(const PointerEvent& event) {
  _logPointerDown(event);
  // These resets come before the blocked check, so that any press ends a running fling and drops
  // the window places gathered for an earlier drag.
  stopFling = true;
  coordsPendingAfterDown = true;
  otherWindowCoords.clear();
  currentWindowFrame.reset();
  if (_blockedPointer(event)) return;
  const bool mouse = event.kind == PointerDeviceKind::mouse;
  if (mouse && !lastPointerWasMouse.get()) lastPointerWasMouse.set(true);
  if (isRelativeMouseMode()) _relativeMouse->updatePointerRegionTopLeftGlobal(event);
  if (!mouse && lastPointerWasMouse.get()) lastPointerWasMouse.set(false);
  if (!lastPointerWasMouse.get()) return;
  nlohmann::json record = _getMouseEvent(event, "mousedown");
  if (isRelativeMouseMode()) engine::spawn(_relativeMouse->sendRelativeMouseButton(std::move(record)));
  else handleMouse(std::move(record), _pointerPositionForRemoteCanvas(event));
}

void InputModel::onPointUpImage(const PointerEvent& event) {
  coordsPendingAfterDown = false;
  if (_blockedPointer(event)) return;
  if (isRelativeMouseMode()) _relativeMouse->updatePointerRegionTopLeftGlobal(event);
  if (event.kind != PointerDeviceKind::mouse || !lastPointerWasMouse.get()) return;
  nlohmann::json record = _getMouseEvent(event, "mouseup");
  if (isRelativeMouseMode()) engine::spawn(_relativeMouse->sendRelativeMouseButton(std::move(record)));
  else handleMouse(std::move(record), _pointerPositionForRemoteCanvas(event));
}

void InputModel::onPointMoveImage(const PointerEvent& event) {
  if (_blockedPointer(event) || event.kind != PointerDeviceKind::mouse) return;
  if (isRelativeMouseMode()) _relativeMouse->updatePointerRegionTopLeftGlobal(event);
  // Only the first move after a press gathers the places, once per drag. The work is posted, so
  // the session may be gone when it runs; the guard is asked before the model is touched. Until
  // the answer arrives the list is empty and moves map to this window.
  if (coordsPendingAfterDown) {
    coordsPendingAfterDown = false;
    engine::post(&window_, [this, alive = guardSession(parent)] {
      if (alive) engine::spawn(updateOtherWindowCoords());
    });
  }
  if (!lastPointerWasMouse.get()) return;
  if (_relativeMouse->handleRelativeMouseMove(event.localPosition)) return;
  handleMouse(_getMouseEvent(event, "mousemove"), _pointerPositionForRemoteCanvas(event), useEdgeScroll());
}

void InputModel::onPointHoverImage(const PointerEvent& event) {
  stopFling = true;
  // Camera sessions are not stopped here; processEventToPeer drops their moves.
  if ((isViewOnly() && !showMyCursor()) || event.kind != PointerDeviceKind::mouse) return;
  if (isRelativeMouseMode()) _relativeMouse->updatePointerRegionTopLeftGlobal(event);
  if (!lastPointerWasMouse.get()) lastPointerWasMouse.set(true);
  if (_relativeMouse->handleRelativeMouseMove(event.localPosition)) return;
  handleMouse(_getMouseEvent(event, "mousemove"), _pointerPositionForRemoteCanvas(event), useEdgeScroll());
}

void InputModel::onPointerSignalImage(const PointerEvent& event) {
  if (isViewOnly() || isViewCamera() || !event.scrollDelta) return;
  const QPointF delta = *event.scrollDelta;
  // One message carries one axis, the larger; a tie goes to y. A delta of (3, -10) sends x 0 and y
  // 1.
  const bool alongX = std::abs(delta.x()) > std::abs(delta.y());
  const int x = alongX ? wheelStep(delta.x()) : 0;
  const int y = alongX ? 0 : wheelStep(delta.y());
  engine::spawn(platformFFI(window_).ffiBind().sessionSendMouse(sessionId, wheelText(x, y)));
}

void InputModel::onPointerPanZoomStart(const PointerEvent& event) {
  // onPointerPanZoomUpdate sends differences from this scale, so each gesture starts from 1.0.
  lastPinchScale = 1.0;
  stopFling = true;
  if (isViewOnly() || isViewCamera()) return;
  if (peerPlatform() == "Android") handlePointerEvent("pan_start", event.position);
}

// Compares the buttons with those of the previous event and then stores them in lastButtons, so it
// must run once per event, in order.
nlohmann::json InputModel::_getMouseEvent(const PointerEvent& event, const std::string& type) {
  const int b = event.buttons;
  const int l = lastButtons;
  std::string sentType = type;
  int buttons;
  if (type == "mousemove") {
    if (b != l) {
      // Going from 1 to 3 during a move gives d = 2, a press of button 2; going back from 3 to 1
      // gives -2, its release.
      const int d = b - l;
      sentType = d >= 1 ? "mousedown" : "mouseup";
      buttons = d >= 1 ? d : -d;
    } else {
      buttons = l;
    }
  } else {
    // A release usually reports no buttons left, so the one released is taken from the previous
    // event: b 0 after l 1 gives 1.
    buttons = b != 0 ? b : l;
  }
  // If a release still reports the previous buttons, they are cleared here, so that the next move
  // with no buttons is not taken for a second release.
  lastButtons = type == "mouseup" && b == l ? 0 : b;
  return {{"buttons", buttons}, {"type", sentType}};
}

QCoro::Task<> InputModel::tapHidKey(int usage) {
  auto alive = guardSession(parent).checked();
  newKeyboardMode("ui_key", usage, true);
  co_await alive(engine::delay(kHidTapHold));
  newKeyboardMode("ui_key", usage, false);
}

QCoro::Task<> InputModel::updateOtherWindowCoords() {
  auto alive = guardSession(parent).checked();
  std::vector<RemoteWindowCoords> list;
  std::optional<QRectF> frame = co_await alive(fillRemoteCoordsAndGetCurFrame(list));
  // Both are stored together after the await, so a move in between never pairs a new list with an
  // old frame.
  otherWindowCoords = std::move(list);
  currentWindowFrame = frame;
}

QCoro::Task<std::optional<QRectF>> InputModel::fillRemoteCoordsAndGetCurFrame(std::vector<RemoteWindowCoords>& list) {
  engine::Engine* window = &window_;
  auto alive = guardSession(parent).checked();
  std::vector<nlohmann::json> coords =
      co_await alive(utils::kestrioWinManager(*window).getOtherRemoteWindowCoordsFromMain());
  const int64_t windowId = state_model::stateGlobal(*window).windowId;
  utils::WindowManager manager(*window, windowId);
  std::optional<QRectF> frame = co_await alive(manager.getFrame());
  // Without a frame no offset can be computed; the list stays empty and other windows are not
  // looked up.
  if (!frame) {
    qDebug().noquote() << QString::fromStdString("Failed to get frame of window " + std::to_string(windowId) +
                                                 ", it may be hidden");
    co_return std::nullopt;
  }
  for (const nlohmann::json& value : coords) {
    // Caught per record, so one malformed entry does not lose the others.
    try {
      RemoteWindowCoords record = RemoteWindowCoords::fromJson(value);
      // A window at (1500, 200) seen from a frame at (500, 100) gets the offset (1000, 100).
      record.relativeOffset = record.windowRect.topLeft() - frame->topLeft();
      list.push_back(std::move(record));
    } catch (const std::exception& error) {
      qDebug().noquote() << "Failed to read the coordinates of a remote window:" << error.what();
    }
  }
  co_return frame;
}

// The first match wins where windows overlap, and edges count as inside. The result points into
// the list and is invalid once that changes.
const RemoteWindowCoords* InputModel::findRemoteCoords(const std::vector<RemoteWindowCoords>& list, double x,
                                                       double y) {
  for (const RemoteWindowCoords& coords : list) {
    const QPointF offset = coords.relativeOffset;
    if (offset.x() <= x && x <= offset.x() + coords.windowRect.width() && offset.y() <= y &&
        y <= offset.y() + coords.windowRect.height())
      return &coords;
  }
  return nullptr;
}

bool InputModel::_isInCurrentWindow(double x, double y) const {
  // With no frame known the pointer counts as inside, which keeps moves on this window's own
  // display.
  if (!currentWindowFrame) return true;
  return x >= 0 && x <= currentWindowFrame->width() && y >= 0 && y <= currentWindowFrame->height();
}

void InputModel::sendMobileRelativeMouseMove(double dx, double dy) {
  if (!keyboardPerm() || isViewCamera() || !isRelativeMouseModeSupported() || !isRelativeMouseMode()) return;
  // Whole steps are sent and the rest is carried over: two moves of 0.6 send nothing, then 1,
  // leaving 0.2. The casts cut towards zero, so the carry also works for negative moves.
  relativeTouchRemainder += QPointF(dx, dy);
  const int x = static_cast<int>(relativeTouchRemainder.x());
  const int y = static_cast<int>(relativeTouchRemainder.y());
  if (x == 0 && y == 0) return;
  relativeTouchRemainder -= QPointF(x, y);
  nlohmann::json message = {{"type", "move_relative"}, {"x", std::to_string(x)}, {"y", std::to_string(y)}};
  modify(message);
  engine::spawn(platformFFI(window_).ffiBind().sessionSendMouse(sessionId, message.dump()));
}

}  // namespace models
