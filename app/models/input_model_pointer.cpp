// The pointer half of the input model: view positions to remote points, buttons, taps, the trackpad and its
// fling, and entering and leaving the view.
#include <QDebug>
#include <QThread>
#include <cmath>

#include "common/common.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/canvas_model.h"
#include "models/cursor_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/state_model.h"

namespace models {

namespace {

constexpr const char* kInputSourceKeys = "Input source 2";
constexpr double kLocalControlJump = 12;

std::string intText(double value) { return std::to_string(static_cast<int64_t>(value)); }

// Members in the order type, x, y, each a quoted text, a blank after each colon and comma.
std::string directText(const std::string& type, int x, int y) {
  return "{\"type\": \"" + type + "\", \"x\": \"" + std::to_string(x) + "\", \"y\": \"" + std::to_string(y) + "\"}";
}

}  // namespace

std::string mouseButtonsName(MouseButtons button) {
  switch (button) {
    case MouseButtons::left: return "left";
    case MouseButtons::right: return "right";
    case MouseButtons::wheel: return "wheel";
    case MouseButtons::back: return "back";
    case MouseButtons::forward: return "forward";
  }
  return "";
}

std::string buttonBitsName(int buttons) {
  switch (buttons) {
    case 1: return "left";
    case 2: return "right";
    case 4: return "wheel";
    case 8: return "back";
    case 16: return "forward";
    default: return "";
  }
}

// Sends one mouse message and returns it; an empty result means that nothing went out, for example
// because the pointer is protected or the point lies outside the display.
std::optional<nlohmann::json> InputModel::handleMouse(nlohmann::json event, QPointF position, bool edgeScroll,
                                                      bool moveCanvas, bool onExit) {
  std::optional<nlohmann::json> message = processEventToPeer(event, position, moveCanvas, onExit, edgeScroll);
  if (!message) return std::nullopt;
  modify(*message);
  engine::spawn(platformFFI(window_).ffiBind().sessionSendMouse(sessionId, message->dump()));
  return message;
}

std::optional<nlohmann::json> InputModel::processEventToPeer(nlohmann::json& event, QPointF position,
                                                             bool moveCanvas, bool onExit, bool edgeScroll) {
  if (isViewCamera()) return std::nullopt;
  const double x = position.x();
  const double y = std::max(0.0, position.y());
  // This comes before the type is looked at because it also records the position, from which the
  // next event's jump is measured.
  if (_checkPeerControlProtected(x, y)) return std::nullopt;
  const std::string given = event.value("type", "");
  std::string type;
  if (given == "mousedown") type = "down";
  else if (given == "mouseup") type = "up";
  else if (given == "mousemove") movedSinceEnter = true;
  else return std::nullopt;
  // A press message carries no position, so a press with no move since entering first sends a move
  // to its place. That inner event sets movedSinceEnter and, being a move, cannot come back into
  // this branch.
  if (type == "down" && !movedSinceEnter) {
    lastPointerPosition = QPointF(x, y);
    refreshMousePos();
  }
  const nlohmann::json buttons = event.contains("buttons") ? event["buttons"] : nlohmann::json();
  // The point is computed for presses and releases too, though they send "0", because its absence
  // cancels the message: a press well outside the display is not sent.
  std::optional<QPointF> point =
      handlePointerDevicePos("mouse", type.empty(), type, x, y, buttons, edgeScroll, moveCanvas, onExit);
  if (!point) return std::nullopt;
  event["type"] = type;
  event["x"] = type.empty() ? intText(point->x()) : "0";
  event["y"] = type.empty() ? intText(point->y()) : "0";
  // The number becomes a name here: 1 is sent as "left", and several bits at once, such as 3, as
  // an empty text.
  if (buttons.is_number_integer()) {
    event["buttons"] = buttonBitsName(buttons.get<int>());
  } else {
    qDebug().noquote() << QString::fromStdString("[InputModel] processEventToPeer: unexpected buttons type: " +
                                                 std::string(buttons.type_name()) + ", value: " +
                                                 (buttons.is_null() ? std::string() : buttons.dump()));
    event["buttons"] = "";
  }
  return event;
}

std::optional<QRectF> InputModel::_remoteRect() const {
  auto session = parent.lock();
  return session ? session->ffiModel->_shownRect : std::nullopt;
}

std::optional<QPointF> InputModel::handlePointerDevicePos(const std::string& kind, bool isMove,
                                                          const std::string& type, double x, double y,
                                                          const nlohmann::json& buttons, bool edgeScroll,
                                                          bool moveCanvas, bool onExit) {
  auto session = parent.lock();
  if (!session) return std::nullopt;
  CanvasModel& canvasModel = *session->canvasModel;
  CanvasCoords canvas = CanvasCoords::fromCanvasModel(canvasModel);
  std::optional<QRectF> rect = _remoteRect();
  // During a drag out of this window the point is mapped with the canvas and display of the remote
  // window found there. With an offset of (1000, 100), the pointer at (1200, 300) becomes (200,
  // 200) in that window. Clearing isMove keeps this window's canvas and local cursor still.
  if (isMove && !otherWindowCoords.empty() && currentWindowFrame && !_isInCurrentWindow(x, y)) {
    if (const RemoteWindowCoords* other = findRemoteCoords(otherWindowCoords, x, y)) {
      canvas = other->canvas;
      rect = other->remoteRect;
      isMove = false;
      x -= other->relativeOffset.x();
      y -= other->relativeOffset.y();
    }
  }
  x -= CanvasModel::leftToEdge(window_);
  y -= CanvasModel::topToEdge(window_);
  if (isMove) {
    if (edgeScroll) engine::spawn(canvasModel.edgeScrollMouse(x, y));
    else if (moveCanvas) canvasModel.moveDesktopMouse(x, y);
    if (edgeScroll || moveCanvas) canvasModel.updateLocalCursor();
  }
  return _handlePointerDevicePos(kind, canvas, rect, type, buttons, x, y, onExit);
}

std::optional<QPointF> InputModel::_handlePointerDevicePos(const std::string& kind, const CanvasCoords& canvas,
                                                           const std::optional<QRectF>& rect, const std::string& type,
                                                           const nlohmann::json& buttons, double x, double y,
                                                           bool onExit) {
  if (!rect) return std::nullopt;
  const double scale = canvas.scale;
  const double width = rect->width() * scale;
  const double height = rect->height() * scale;
  double rx, ry;
  // In this style canvas.x and canvas.y are the image's offset in the view. Otherwise scrollX and
  // scrollY are shares of the scaled image: at 0.25 of a width of 2000, 500 is added.
  if (canvas.scrollStyle == ScrollStyle::scrollauto) {
    rx = x - canvas.x;
    ry = y - canvas.y;
  } else {
    rx = x + width * canvas.scrollX;
    ry = y + height * canvas.scrollY;
    // An image smaller than the view is centred, so its margin is taken off: 800 in a view of 1000
    // leaves 100 on the left.
    if (canvas.size.width() > width) rx -= (canvas.size.width() - width) / 2;
    if (canvas.size.height() > height) ry -= (canvas.size.height() - height) / 2;
  }
  rx /= scale;
  ry /= scale;
  // At scale 0.5 one view pixel spans two remote ones, so x 799 in a view of 800 gives 1598 and
  // the last column, 1599, would be missed; within 3 pixels of the right or bottom edge 1 / 0.5 -
  // 1 = 1 is added.
  if (scale > 0 && scale < 1) {
    if (canvas.size.width() - x < 3) rx += 1 / scale - 1;
    if (canvas.size.height() - y < 3) ry += 1 / scale - 1;
  }
  rx += rect->left();
  ry += rect->top();
  // Done before the range check, so that a point past one edge is moved onto it rather than
  // dropped.
  if (onExit) {
    const QPointF edge = setNearestEdge(*rect, rx, ry);
    rx = edge.x(), ry = edge.y();
  }
  return getPointInRemoteRect(OutsideMode::drop, peerPlatform(), kind, type, *rect, buttons, rx, ry);
}

std::optional<QPointF> InputModel::getPointInRemoteRect(OutsideMode mode, const std::optional<std::string>& platform,
                                                        const std::string& kind, const std::string& type,
                                                        const QRectF& rect, const nlohmann::json& buttons, double x,
                                                        double y) {
  const double left = rect.left(), top = rect.top();
  const double rectRight = rect.left() + rect.width(), rectBottom = rect.top() + rect.height();
  const bool windows = platform == "Windows";
  // Windows peers may get the coordinate one past the last pixel: a display 1920 wide from 0 ends
  // at 1920 there and at 1919 elsewhere.
  const double right = windows ? rectRight : rectRight - 1;
  const double bottom = windows ? rectBottom : rectBottom - 1;
  // Up to 5 outside is pulled onto the edge: with right at 1919, 1924 becomes 1919 and 1925 stays
  // outside.
  if (x >= left - 5 && x < left) x = left;
  if (x > right && x <= right + 5) x = right;
  if (y >= top - 5 && y < top) y = top;
  if (y > bottom && y <= bottom + 5) y = bottom;
  const bool inX = x >= left && x <= right;
  const bool inY = y >= top && y <= bottom;
  if (mode == OutsideMode::drop) {
    // A left release is kept wherever it happens; without it the peer would hold the button down
    // after a drag that ends outside. Touch points outside pass unchanged in this mode.
    const bool primaryRelease = buttons == 1 && type == "up";
    if (kind == "mouse" && !(inX && inY) && !primaryRelease) return std::nullopt;
    return QPointF(x, y);
  }
  if (!inX && !inY) return std::nullopt;
  return QPointF(std::clamp(x, left, right), std::clamp(y, top, bottom));
}

QPointF InputModel::setNearestEdge(const QRectF& rect, double x, double y) {
  const double dl = x - rect.left();
  const double dr = (rect.left() + rect.width() - 1) - x;
  const double dt = y - rect.top();
  const double db = (rect.top() + rect.height() - 1) - y;
  const double all[] = {dl, dr, dt, db};
  auto strictlySmallest = [&](int i) {
    // A tie moves nothing: (5, 500) in a display of 1920 by 1080 goes to (0, 500), but (5, 5)
    // stays. Beyond an edge the distance is negative and so wins over those inside.
    for (int j = 0; j < 4; ++j)
      if (j != i && !(all[i] < all[j])) return false;
    return true;
  };
  if (strictlySmallest(0)) x = rect.left();
  if (strictlySmallest(1)) x = rect.left() + rect.width() - 1;
  if (strictlySmallest(2)) y = rect.top();
  if (strictlySmallest(3)) y = rect.top() + rect.height() - 1;
  return QPointF(x, y);
}

// True means the event must not be sent. The jump is measured from the previous call's position,
// which each call replaces: from (100, 100) a move to (110, 105) is still held back, while one to
// (113, 100) takes control, and later events pass as long as gotMouseControl holds and the
// protection is off.
bool InputModel::_checkPeerControlProtected(double x, double y) {
  auto session = parent.lock();
  const QPointF previous = lastPointerPosition;
  lastPointerPosition = QPointF(x, y);
  if (!session) return false;
  CursorModel& cursor = *session->cursorModel;
  if (cursor.isPeerControlProtected()) return true;
  if (cursor.gotMouseControl) return false;
  if (std::abs(x - previous.x()) > kLocalControlJump || std::abs(y - previous.y()) > kLocalControlJump) {
    cursor.gotMouseControl = true;
    return false;
  }
  return true;
}

bool InputModel::useEdgeScroll() const {
  auto session = parent.lock();
  return session && session->canvasModel->scrollStyle == ScrollStyle::scrolledge;
}

void InputModel::refreshMousePos() {
  handleMouse({{"type", "mousemove"}, {"buttons", 0}}, lastPointerPosition, useEdgeScroll());
}

void InputModel::tryMoveEdgeOnExit(QPointF position) {
  handleMouse({{"type", "mousemove"}, {"buttons", 0}}, position, false, true, true);
}

QCoro::Task<> InputModel::sendMouse(std::string type, MouseButtons button) {
  if (!keyboardPerm() || isViewCamera()) co_return;
  nlohmann::json message = {{"type", type}, {"buttons", mouseButtonsName(button)}};
  modify(message);
  const QUuid session = sessionId;
  const std::string text = message.dump();
  co_await platformFFI(window_).ffiBind().sessionSendMouse(session, text);
}

QCoro::Task<> InputModel::tap(MouseButtons button) {
  auto alive = guardSession(parent).checked();
  co_await alive(sendMouse("down", button));
  co_await alive(sendMouse("up", button));
}

QCoro::Task<> InputModel::tapDown(MouseButtons button) { co_await sendMouse("down", button); }

QCoro::Task<> InputModel::tapUp(MouseButtons button) { co_await sendMouse("up", button); }

void InputModel::moveMouse(double x, double y) {
  if (!keyboardPerm() || isViewCamera()) return;
  nlohmann::json message = {{"x", intText(x)}, {"y", intText(y)}};
  modify(message);
  engine::spawn(platformFFI(window_).ffiBind().sessionSendMouse(sessionId, message.dump()));
}

void InputModel::scroll(int y) {
  if (isViewCamera()) return;
  auto session = parent.lock();
  nlohmann::json message = {{"id", session ? session->id : ""}, {"type", "wheel"}, {"y", std::to_string(y)}};
  modify(message);
  engine::spawn(platformFFI(window_).ffiBind().sessionSendMouse(sessionId, message.dump()));
}

void InputModel::onMobileHome() { engine::spawn(tap(MouseButtons::wheel)); }

QCoro::Task<> InputModel::onMobileApps() {
  auto alive = guardSession(parent).checked();
  // Spawned, not awaited, so the 500 ms run from the sending; the wheel button held that long is a
  // long press, where onMobileHome sends a short one.
  engine::spawn(sendMouse("down", MouseButtons::wheel));
  co_await alive(engine::delay(std::chrono::milliseconds(500)));
  co_await alive(sendMouse("up", MouseButtons::wheel));
}

void InputModel::onMobileBack() {
  auto session = parent.lock();
  std::string version = session ? session->ffiModel->pi->version : "";
  // An unknown version is treated as 1.3.8, so it gets the back button; 1.3.7 gets the right one.
  if (version.empty()) version = "1.3.8";
  const bool old = common::versionCmp(window_, version, "1.3.8") < 0;
  engine::spawn(tap(old ? MouseButtons::right : MouseButtons::back));
}

void InputModel::_sendPointer(const std::string& kind, const nlohmann::json& value, bool modified) {
  // ordered_json keeps k before v as written; a pinch of 120 gives
  // {"k":"touch","v":{"t":"scale","v":120}}. modify() takes the other json type, so the modifiers
  // are added by hand.
  nlohmann::ordered_json message = {{"k", "touch"}, {"v", {{"t", kind}, {"v", value}}}};
  if (modified) {
    if (ctrl) message["ctrl"] = "true";
    if (shift) message["shift"] = "true";
    if (alt) message["alt"] = "true";
    if (command) message["command"] = "true";
  }
  engine::spawn(platformFFI(window_).ffiBind().sessionSendPointer(sessionId, message.dump()));
}

void InputModel::handlePointerEvent(const std::string& kind, QPointF position) {
  if (_checkPeerControlProtected(position.x(), position.y())) return;
  int x, y;
  // pan_update brings a movement, not a place, so it is not mapped; the start and end of the pan
  // are.
  if (kind == "pan_update") {
    x = static_cast<int>(position.x());
    y = static_cast<int>(position.y());
  } else {
    std::optional<QPointF> point = handlePointerDevicePos(
        "touch", kind == "pan_start" || kind == "pan_end", kind, position.x(), position.y());
    if (!point) return;
    x = static_cast<int>(point->x());
    y = static_cast<int>(point->y());
  }
  if (isViewCamera()) return;
  _sendPointer(kind, {{"x", x}, {"y", y}}, true);
}

void InputModel::_sendTrackpad(int x, int y) {
  engine::spawn(platformFFI(window_).ffiBind().sessionSendMouse(sessionId, directText("trackpad", x, y)));
}

void InputModel::onPointerPanZoomUpdate(QPointF panDelta, double scale) {
  if (isViewOnly() || isViewCamera()) return;
  const std::optional<std::string> platform = peerPlatform();
  if (platform != "Android") {
    // The change since the last update in thousandths: from 1.0 to 1.25 sends 250. A change below
    // one thousandth gives 0, and the update is then treated as a pan.
    const int s = static_cast<int>((scale - lastPinchScale) * 1000);
    lastPinchScale = scale;
    if (s != 0) {
      _sendPointer("scale", s, false);
      return;
    }
  }
  QPointF delta = panDelta * trackpadSpeedFactor;
  if (platform == "Windows") delta *= 2.5;
  delta = _filterTrackpadDeltaAxis(delta);
  lastTrackpadDelta = delta;
  int x = static_cast<int>(delta.x());
  int y = static_cast<int>(delta.y());
  if (platform == "Linux") {
    // Linux peers get 0.06 of the movement and the rest is carried: two deltas of 10 give 0.6,
    // which sends nothing, then 1.2, which sends 1 and leaves 0.2.
    trackpadRemainder += delta * 0.06;
    x = static_cast<int>(trackpadRemainder.x());
    y = static_cast<int>(trackpadRemainder.y());
    trackpadRemainder -= QPointF(x, y);
  } else if (x == 0 && y == 0) {
    // Slow movement would be cut to nothing, so the larger axis sends one step: (0, 0.4) gives y
    // 1, while 0.1 or less is ignored.
    const bool alongX = std::abs(delta.x()) > std::abs(delta.y());
    const double larger = alongX ? delta.x() : delta.y();
    const int step = larger > 0.1 ? 1 : larger < -0.1 ? -1 : 0;
    (alongX ? x : y) = step;
  }
  if (x == 0 && y == 0) return;
  if (platform == "Android") handlePointerEvent("pan_update", QPointF(x, y));
  else if (!isViewCamera()) _sendTrackpad(x, y);
}

QPointF InputModel::_filterTrackpadDeltaAxis(QPointF delta) {
  const double ax = std::abs(delta.x()), ay = std::abs(delta.y());
  // Very small deltas pass unchanged. Above that a nearly straight scroll is made straight: (3, 5)
  // becomes (0, 5) because 5 >= 4.8, while (4, 5) keeps both axes.
  if (ax < 0.2 && ay < 0.2) return delta;
  if (ay >= 1.6 * ax) return QPointF(0, delta.y());
  if (ax >= 1.6 * ay) return QPointF(delta.x(), 0);
  return delta;
}

void InputModel::onPointerPanZoomEnd(QPointF position) {
  if (isViewCamera()) return;
  const std::optional<std::string> platform = peerPlatform();
  if (platform == "Android") {
    handlePointerEvent("pan_end", position);
    return;
  }
  _sendPointer("scale", 0, false);
  waitLastFlingDone();
  stopFling = false;
  // Measured before scaling, the limit is a delta of 2 for any speed factor or platform, since
  // onPointerPanZoomUpdate scales lastTrackpadDelta by the same factors; the two places must stay
  // alike.
  double threshold = 2 * trackpadSpeedFactor;
  if (platform == "Windows") threshold *= 2.5;
  if (std::abs(lastTrackpadDelta.x()) > threshold || std::abs(lastTrackpadDelta.y()) > threshold) {
    flingRunning = true;
    _scheduleFling(lastTrackpadDelta.x(), lastTrackpadDelta.y());
  }
  // Cleared so that the next gesture, if it ends without an update, starts no fling.
  lastTrackpadDelta = QPointF(0, 0);
}

void InputModel::_scheduleFling(double dx, double dy) {
  if (isViewCamera()) return;
  if ((dx != 0 || dy != 0) && !stopFling) {
    flingTimer = std::make_unique<common::OneShotTimer>(&window_, std::chrono::milliseconds(30),
                                                        [this, dx, dy] { _flingStep(dx, dy); });
  } else {
    flingRunning = false;
  }
}

void InputModel::_flingStep(double dx, double dy) {
  if (stopFling) {
    flingRunning = false;
    return;
  }
  // On Linux a delta of 20 becomes 19.4 and sends 1; the fling ends at the sixth step, where 16.66
  // * 0.06 is cut to 0. Elsewhere it runs until both axes fall below 1.
  dx *= 0.97;
  dy *= 0.97;
  const bool linux = peerPlatform() == "Linux";
  const int x = static_cast<int>(linux ? dx * 0.06 : dx);
  const int y = static_cast<int>(linux ? dy * 0.06 : dy);
  if (x == 0 && y == 0) {
    flingRunning = false;
    return;
  }
  _sendTrackpad(x, y);
  _scheduleFling(dx, dy);
}

void InputModel::waitLastFlingDone() {
  if (flingRunning) stopFling = true;
  for (int i = 0; i < 5 && flingRunning; ++i) QThread::msleep(10);
  if (flingTimer) flingTimer->cancel();
}

void InputModel::enterOrLeave(bool enter) {
  // Done before resetModifiers, so that held keys go through the key handlers as releases and are
  // not merely forgotten locally.
  toReleaseKeys.release([this](const KeyEvent& up) { handleKeyEvent(up); });
  toReleaseRawKeys.release([this](const RawKeyEvent& up) { handleRawKeyEvent(up); });
  movedSinceEnter = false;
  pointerInsideImage = enter;
  lastWheelTime = 0;
  if (!enter) resetModifiers();
  _relativeMouse->onEnterOrLeaveImage(enter);
  if (flingTimer) flingTimer->cancel();
  if (state_model::stateGlobal(window_).getInputSource() != kInputSourceKeys)
    platformFFI(window_).ffiBind().sessionEnterOrLeave(sessionId, enter);
  if (enter) engine::spawn(platformFFI(window_).ffiBind().setCurSessionId(sessionId));
}

}  // namespace models
