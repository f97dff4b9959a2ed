/*
 * Sends mouse motion to the peer as relative steps while the mode is on. Turning it on asks the
 * launcher for a native lock; once granted, the model becomes the window's holder and the
 * launcher's deltas go to the session directly. While the model is not the holder, widget moves
 * are turned into differences, gathered for a short time and sent, and the pointer is put back to
 * the image's centre when it nears an edge. Ending the mode, by the user, an error or dispose,
 * tells the peer, gives back the native lock and clears the motion state.
 */
#include "models/relative_mouse_model.h"

#include <QDebug>
#include <QWidget>
#include <algorithm>

#include "common/common.h"
#include "common/toast.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/method_channel.h"
#include "engine/ui_tasks.h"
#include "models/input_model.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "utils/platform_channel.h"
#include "utils/window_manager.h"

namespace models {

namespace {

// Motion is sent in batches at most about 60 times a second.
constexpr auto kFlushInterval = std::chrono::milliseconds(16);
constexpr auto kRecenterRetry = std::chrono::milliseconds(100);
// With the pause between tries, recentring gives up after about 200 ms.
constexpr int kRecenterAttempts = 3;

// The window's one model that holds the launcher's native relative mode; a model that is gone holds nothing.
struct NativeRelativeHolder {
  std::weak_ptr<RelativeMouseModel*> holder;  // the holder's handle
  bool is(const RelativeMouseModel* model) const {
    auto handle = holder.lock();
    return handle && *handle == model;
  }
  RelativeMouseModel* get() const {
    auto handle = holder.lock();
    return handle ? *handle : nullptr;
  }
};

// Kept per window, so the channel's handler is set only once there.
struct HostChannelInstalled {
  bool installed = false;
};

// Does not touch NativeRelativeHolder; callers see to it that no live model is still recorded as
// the holder.
void releaseNativeMode(engine::Engine& window) {
  engine::MethodChannel(window.appMessenger(), utils::kHostChannel)
      .invokeMethod("disableNativeRelativeMouseMode", {}, [](engine::MethodReply reply) {
        if (reply.kind == engine::MethodReply::Kind::error)
          qDebug().noquote() << QString::fromStdString("[RelMouse] Failed to disable native relative mouse mode: " +
                                                       reply.errorCode + " " + reply.errorMessage);
      });
}

// Drops the result of a send whose outcome the caller does not need, so it can be spawned as a
// plain task.
QCoro::Task<> ignoreResult(QCoro::Task<bool> send) { co_await std::move(send); }

// The steps travel as text: (3, -2) gives x "3" and y "-2".
nlohmann::json relativeMove(int64_t dx, int64_t dy) {
  return {{"type", "move_relative"}, {"x", std::to_string(dx)}, {"y", std::to_string(dy)}};
}

}  // namespace

RelativeMouseModel::RelativeMouseModel(engine::Engine& window, QUuid sessionId,
                                       std::shared_ptr<engine::Observable<bool>> enabled, Callbacks callbacks)
    : sessionId(sessionId), enabled(std::move(enabled)), callbacks(std::move(callbacks)), window_(window) {}

// The handler captures the window and not a model, because it outlives the model that installed
// it. It looks up the current holder at each delta.
void RelativeMouseModel::initHostChannel(engine::Engine& window) {
  HostChannelInstalled& state = window.global<HostChannelInstalled>();
  if (state.installed) return;
  state.installed = true;
  engine::Engine* w = &window;
  engine::MethodChannel(window.appMessenger(), utils::kHostChannel)
      .setMethodCallHandler([w](const engine::MethodCall& call, engine::MethodResult result) {
        if (call.method != "onMouseDelta") {
          result.notImplemented();
          return;
        }
        const engine::EncodableValue* dx = call.arguments.find("dx");
        const engine::EncodableValue* dy = call.arguments.find("dy");
        std::optional<int64_t> x = dx ? dx->asInt() : std::nullopt;
        std::optional<int64_t> y = dy ? dy->asInt() : std::nullopt;
        // A delta missing either whole number is dropped, as is one that arrives with no holder;
        // the launcher still gets a success reply.
        if (x && y) {
          if (RelativeMouseModel* holder = w->global<NativeRelativeHolder>().get()) holder->_onNativeMouseDelta(*x, *y);
        }
        result.success();
      });
}

engine::LifetimeGuard RelativeMouseModel::guardModel() const {
  engine::LifetimeGuard made = windowGuard_;
  made.watch(handle_);
  return made;
}

bool RelativeMouseModel::isNativeHolder() const { return window_.global<NativeRelativeHolder>().is(this); }

// A peer whose version is not known counts as unsupported; 1.4.5 itself is accepted.
bool RelativeMouseModel::isSupported() const {
  if (callbacks.peerPlatform() == "Linux") return false;
  const std::string version = callbacks.peerVersion();
  return !version.empty() && common::versionCmp(window_, version, "1.4.5") >= 0;
}

// When turning on, true means only that the request was started: enabled changes later, in
// _completeEnableRelativeMouseMode, after the launcher grants the lock. Turning off takes effect
// before the call returns.
bool RelativeMouseModel::setRelativeMouseMode(bool on) {
  if (!on) {
    // The off message skips the keyboard permission check, so the peer hears of it even after that
    // permission was withdrawn.
    engine::spawn(ignoreResult(_sendMouseMessageToSession({{"relative_mouse_mode", "0"}}, true, false)));
    _disableNativeRelativeMouseMode();
    enabled->set(false);
    _resetState();
    if (onDisabled) onDisabled();
    return true;
  }
  if (!callbacks.keyboardPerm() || callbacks.isViewCamera()) return false;
  if (!imageWidgetSize) {
    common::showToast(window_, common::translate(window_, "rel-mouse-not-ready-tip"));
    return false;
  }
  if (!isSupported()) {
    common::showToast(window_, common::translate(window_, "rel-mouse-not-supported-peer-tip"));
    return false;
  }
  // Only the newest request may complete. If requests 1 and 2 are both waiting, the reply to 1
  // finds the counter at 2 and stops there.
  const int request = ++enableRequestNumber;
  try {
    engine::spawn(_requestNativeMode(request));
  } catch (const std::exception& error) {
    qDebug().noquote() << "[RelMouse] Failed to start enabling relative mouse mode:" << error.what();
    _disableWithCleanup();
    return false;
  }
  return true;
}

QCoro::Task<> RelativeMouseModel::_requestNativeMode(int request) {
  auto alive = guardModel().checked();
  const bool on = co_await alive(_enableNativeRelativeMouseMode());
  if (!on || request != enableRequestNumber) co_return;
  _completeEnableRelativeMouseMode();
}

QCoro::Task<bool> RelativeMouseModel::_enableNativeRelativeMouseMode() {
  initHostChannel(window_);
  NativeRelativeHolder& native = window_.global<NativeRelativeHolder>();
  // A window has one holder at a time. The model itself may ask again, and a holder that no longer
  // exists does not block.
  if (native.get() && !native.is(this)) {
    qDebug().noquote() << "[RelMouse] Another model already has native relative mouse mode active";
    co_return false;
  }
  // Only the window ends this wait: a model closed meanwhile still gives back the lock it was given.
  engine::Engine& window = window_;
  // The model may be gone after the wait, so the window and its guard are held as locals, and no
  // member is touched until model has been checked.
  engine::LifetimeGuard alive = windowGuard_;
  const auto model = engine::guard(handle_);
  const std::string method = "enableNativeRelativeMouseMode";
  engine::MethodChannel channel(window.appMessenger(), utils::kHostChannel);
  engine::MethodReply reply = co_await alive(channel.call(method));
  const bool* answer = reply.value.asBool();
  const bool locked = reply.ok() && answer && *answer;
  // The order matters: disposed may be read only if the model still exists. The lock is not
  // released when another model has become the holder meanwhile, as that would end its lock.
  if (!model || disposed) {
    // Closed while the launcher was locking: no one else would ever end that lock.
    if (locked && !window.global<NativeRelativeHolder>().get()) releaseNativeMode(window);
    co_return false;
  }
  if (reply.kind == engine::MethodReply::Kind::error) {
    qDebug().noquote() << QString::fromStdString("[RelMouse] Failed to enable native relative mouse mode: " +
                                                 reply.errorCode + " " + reply.errorMessage);
    co_return false;
  }
  if (!locked) co_return false;
  // From here on the channel's handler passes deltas to this model; those that came earlier found
  // no holder.
  window.global<NativeRelativeHolder>().holder = handle_;
  co_return true;
}

void RelativeMouseModel::_completeEnableRelativeMouseMode() {
  enabled->set(true);
  common::showToast(window_, common::translate(window_, "rel-mouse-exit-{Cmd+G}-tip"), QPointF(0, 0));
  // The marker is a move by (0, 0), so it announces the mode without moving the peer's pointer. If
  // sending it fails, the mode stays on and the failure is only logged.
  nlohmann::json marker = {{"relative_mouse_mode", "1"}, {"type", "move_relative"}, {"x", "0"}, {"y", "0"}};
  // The lambda captures nothing: a coroutine keeps its parameters in its own frame, while captures
  // would die with the temporary lambda at its first suspension.
  engine::spawn([](RelativeMouseModel* self, nlohmann::json message) -> QCoro::Task<> {
    const bool sent = co_await self->_sendMouseMessageToSession(std::move(message), false, false);
    if (!sent) qDebug().noquote() << "[RelMouse] Failed to send enable marker";
  }(this, std::move(marker)));
}

// Native deltas are already whole steps, so they skip the accumulator and the flush timer and are
// sent one by one.
void RelativeMouseModel::_onNativeMouseDelta(int64_t dx, int64_t dy) {
  if (!enabled->get()) return;
  engine::spawn(ignoreResult(_sendMouseMessageToSession(relativeMove(dx, dy), false, true)));
}

bool RelativeMouseModel::handleKeyEvent(const KeyEvent& event, bool alt, bool command, bool ctrl) {
  return _handleExitShortcut(alt, command, ctrl, event.kind == KeyEventKind::down, event.logicalKey);
}

bool RelativeMouseModel::handleRawKeyEvent(const RawKeyEvent& event) {
  return _handleExitShortcut(event.altHeld, event.metaHeld, event.controlHeld, event.down && !event.repeat,
                             event.key.logicalKey);
}

// Returns true when the key ended the mode. Key releases and raw repeats do not count, and without
// keyboard permission or in camera view the shortcut is ignored.
bool RelativeMouseModel::_handleExitShortcut(bool alt, bool command, bool ctrl, bool keyDown, uint64_t logicalKey) {
  (void)alt, (void)ctrl;  // Command+Alt+G and Command+Control+G exit too
  if (!callbacks.keyboardPerm() || callbacks.isViewCamera() || !enabled->get()) return false;
  if (!keyDown || logicalKey != 'g' || !command) return false;
  setRelativeMouseMode(false);
  return true;
}

void RelativeMouseModel::onEnterOrLeaveImage(bool enter) {
  if (!enabled->get()) return;
  callbacks.setPointerInsideImage(enter);
  // The holder gets its motion from the launcher, so only a model without the native lock needs
  // the pointer centred.
  if (enter && !isNativeHolder()) engine::spawn(_engageLock());
}

void RelativeMouseModel::onWindowBlur() {
  if (enabled->get()) callbacks.setPointerInsideImage(false);
}

void RelativeMouseModel::onWindowFocus() {
  if (!enabled->get()) return;
  if (isNativeHolder()) {
    callbacks.setPointerInsideImage(false);
  } else if (!imageWidgetSize) {
    // Without an image size no centre can be worked out, so the mode ends.
    _disableWithCleanup();
  } else {
    callbacks.setPointerInsideImage(false);
    engine::spawn(updatePointerLockCenter());
  }
}

void RelativeMouseModel::updateImageWidgetSize(QSizeF size) {
  imageWidgetSize = size;
  if (enabled->get()) pointerLockCenterLocal = QPointF(size.width() / 2, size.height() / 2);
}

// Works out the image's centre, first relative to the image and then on the screen, where
// _recenterMouse puts the pointer. It reads the window frame asynchronously, so the mode may have
// changed by the time it goes on.
QCoro::Task<> RelativeMouseModel::updatePointerLockCenter() {
  auto alive = guardModel().checked();
  engine::Engine* window = &window_;
  // A failure ends the mode if it is on; otherwise it only forgets the centres, so that no stale
  // one is used later.
  auto fail = [this] {
    if (enabled->get()) {
      _disableWithCleanup();
    } else {
      pointerLockCenterLocal.reset();
      pointerLockCenterScreen.reset();
    }
  };
  const int64_t windowId = state_model::stateGlobal(*window).windowId;
  if (windowId < 0) {
    fail();
    co_return;
  }
  std::optional<QRectF> frame;
  try {
    utils::WindowManager manager(*window, windowId);
    frame = co_await alive(manager.getFrame());
  } catch (const std::exception& error) {
    // The error is not passed on: frame stays empty and the check below handles it like an
    // unusable frame.
    qDebug().noquote() << "[RelMouse] Failed to read the window frame:" << error.what();
  }
  if (!frame || frame->width() <= 0 || frame->height() <= 0 || !imageWidgetSize) {
    fail();
    co_return;
  }
  pointerLockCenterLocal = QPointF(imageWidgetSize->width() / 2, imageWidgetSize->height() / 2);
  QWidget* view = window_.view();
  if (!view) {
    qDebug().noquote() << "[RelMouse] No view available for coordinate calculation";
    fail();
    co_return;
  }
  // The height by which the frame exceeds the view is taken to lie above it, as a title bar does.
  // With a frame at (100, 50) that is 630 high, a view 600 high, the image at (10, 40) and its
  // local centre at (390, 280), p is (400, 320) and the screen centre is (500, 400). If the
  // image's place is not known, the middle of the frame serves instead.
  if (pointerRegionTopLeftGlobal && view->devicePixelRatioF() > 0) {
    const QPointF p = *pointerRegionTopLeftGlobal + *pointerLockCenterLocal;
    pointerLockCenterScreen = QPointF(frame->left() + p.x(), frame->top() + (frame->height() - view->height()) + p.y());
  } else {
    pointerLockCenterScreen = frame->center();
  }
}

// True means the move was taken by the relative mode, even if nothing is sent for it.
bool RelativeMouseModel::handleRelativeMouseMove(QPointF localPosition) {
  if (!enabled->get()) return false;
  if (isNativeHolder()) return true;
  _ensurePointerLockEngaged();
  // The first move after recentring holds the jump to the centre, which is not the user's motion.
  // It only sets the new starting point.
  if (skipNextMove) {
    skipNextMove = false;
    lastLocalPosition = localPosition;
    return true;
  }
  const std::optional<QPointF> previous = lastLocalPosition;
  lastLocalPosition = localPosition;
  // A first position has nothing to be compared with, so it too is just a starting point.
  if (!previous) return true;
  const QPointF d = localPosition - *previous;
  if (d.x() == 0 && d.y() == 0) return true;
  sendRelativeMouseMove(d.x(), d.y());
  return true;
}

// Steps add up until the timer fires: (3, 0) and (2, -1) within one interval go out as a single
// (5, -1). A running timer is not restarted, so steady motion cannot put off the flush.
void RelativeMouseModel::sendRelativeMouseMove(double dx, double dy) {
  const std::optional<RelativeMouseDelta> delta = accumulator.add(dx, dy);
  if (!delta) return;
  pendingDx += delta->x;
  pendingDy += delta->y;
  if (flushTimer && flushTimer->isActive()) return;
  flushTimer = std::make_unique<common::OneShotTimer>(&window_, kFlushInterval,
                                                      [this] { engine::spawn(_flushPendingDelta()); });
}

QCoro::Task<> RelativeMouseModel::_flushPendingDelta() {
  if (pendingDx == 0 && pendingDy == 0) co_return;
  nlohmann::json move = relativeMove(pendingDx, pendingDy);
  // The totals are cleared before the wait, so motion that arrives during the send goes into the
  // next batch and is neither lost nor sent twice.
  pendingDx = pendingDy = 0;
  auto alive = guardModel().checked();
  const bool sent = co_await alive(_sendMouseMessageToSession(std::move(move), false, true));
  if (sent) _recenterIfNearEdge();
}

void RelativeMouseModel::_recenterIfNearEdge() {
  if (!lastLocalPosition || !imageWidgetSize) return;
  const double t = _calculateEdgeThreshold(*imageWidgetSize);
  const QPointF p = *lastLocalPosition;
  if (p.x() < t || p.x() > imageWidgetSize->width() - t || p.y() < t || p.y() > imageWidgetSize->height() - t)
    engine::spawn(_recenterMouse());
}

double RelativeMouseModel::_calculateEdgeThreshold(QSizeF size) {
  // A tenth of the shorter side, kept between 20 and 100. An 800 by 600 image gives 60, so the
  // pointer is recentred below 60 or above 740 across, and below 60 or above 540 down. A shorter
  // side of 100 gives 20, and one of 1500 gives 100.
  return std::clamp(std::min(size.width(), size.height()) * 0.1, 20.0, 100.0);
}

// Only one recentring runs at a time, and each way out of the loop has to clear recentering, or
// later calls would return at once.
QCoro::Task<> RelativeMouseModel::_recenterMouse() {
  if (recentering) co_return;
  if (!enabled->get() || !callbacks.getPointerInsideImage() || !pointerLockCenterScreen) co_return;
  recentering = true;
  auto alive = guardModel().checked();
  engine::Engine* window = &window_;
  try {
    for (int attempt = 1; attempt <= kRecenterAttempts; ++attempt) {
      // Checked before each try, since during the pause the mode may have ended, the pointer may
      // have left the image or the centre may have been cleared.
      if (!enabled->get() || !callbacks.getPointerInsideImage() || !pointerLockCenterScreen) {
        recentering = false;
        co_return;
      }
      const QPointF centre = *pointerLockCenterScreen;
      if (platformFFI(*window).ffiBind().mainSetCursorPosition(static_cast<int32_t>(centre.x()),
                                                               static_cast<int32_t>(centre.y()))) {
        skipNextMove = true;
        recentering = false;
        co_return;
      }
      if (attempt == kRecenterAttempts) break;
      co_await alive(engine::delay(kRecenterRetry));
    }
    recentering = false;
    _disableWithCleanup();
    common::showToast(*window, common::translate(*window, "rel-mouse-lock-failed-tip"));
  } catch (const std::exception& error) {
    qDebug().noquote() << "[RelMouse] Unexpected error in _recenterMouse:" << error.what();
    recentering = false;
  }
}

// Runs for each move and button while the mode is on without the native lock, and starts the
// locking only while a centre is missing.
void RelativeMouseModel::_ensurePointerLockEngaged() {
  if (!enabled->get()) return;
  callbacks.setPointerInsideImage(true);
  if (!pointerLockCenterLocal || !pointerLockCenterScreen) engine::spawn(_engageLock());
}

QCoro::Task<> RelativeMouseModel::_engageLock() {
  // Finding the centre takes time, and moves that come meanwhile would each start it again; this
  // flag lets one run through. It is cleared on failure too, so that a later attempt can start.
  if (engaging_) co_return;
  engaging_ = true;
  auto alive = guardModel().checked();
  try {
    co_await alive(updatePointerLockCenter());
  } catch (const std::exception& error) {
    engaging_ = false;
    qDebug().noquote() << "[RelMouse] updatePointerLockCenter failed:" << error.what() << "\n";
    _disableWithCleanup();
    co_return;
  }
  engaging_ = false;
  co_await alive(_recenterMouse());
}

void RelativeMouseModel::updatePointerRegionTopLeftGlobal(const PointerEvent& event) {
  // An event at (50, 80) in the window and (40, 20) in the image puts the image's corner at (10,
  // 60).
  pointerRegionTopLeftGlobal = event.position - event.localPosition;
}

// Passes on only presses and releases whose button has a name; other records, and those with
// missing or wrongly typed fields, are dropped without a message.
QCoro::Task<> RelativeMouseModel::sendRelativeMouseButton(nlohmann::json record) {
  if (!enabled->get()) co_return;
  _ensurePointerLockEngaged();
  const auto type = record.find("type");
  const auto buttons = record.find("buttons");
  if (type == record.end() || !type->is_string() || buttons == record.end() || !buttons->is_number_integer())
    co_return;
  std::string sentType;
  if (*type == "mousedown") sentType = "down";
  else if (*type == "mouseup") sentType = "up";
  else co_return;
  const std::string name = buttonBitsName(buttons->get<int>());
  if (name.empty()) co_return;
  nlohmann::json message = {{"type", sentType}, {"buttons", name}};
  co_await _sendMouseMessageToSession(std::move(message), false, true);
}

void RelativeMouseModel::dispose() {
  if (disposed) return;
  // Set first, so that a lock request still waiting for the launcher sees it and gives the lock
  // back.
  disposed = true;
  _performCleanupCore();
  imageWidgetSize.reset();
  enabled->set(false);
  // The callback is moved out before it runs, so it is called at most once, and nothing of the
  // model is used after it.
  std::function<void()> ended = std::move(onDisabled);
  onDisabled = nullptr;
  if (ended) ended();
}

void RelativeMouseModel::_performCleanupCore() {
  engine::spawn(ignoreResult(_sendMouseMessageToSession({{"relative_mouse_mode", "0"}}, true, false)));
  _disableNativeRelativeMouseMode();
  _resetState();
}

void RelativeMouseModel::_disableWithCleanup() {
  _performCleanupCore();
  enabled->set(false);
  if (onDisabled) onDisabled();
}

// Motion still waiting is sent before the state is cleared, so the last steps are not lost. The
// timer goes first, so it cannot flush them as well.
void RelativeMouseModel::_resetState() {
  flushTimer.reset();
  if (pendingDx != 0 || pendingDy != 0) {
    nlohmann::json move = relativeMove(pendingDx, pendingDy);
    pendingDx = pendingDy = 0;
    // A failure of this send must not end the mode, because that would lead back into this
    // cleanup.
    engine::spawn(ignoreResult(_sendMouseMessageToSession(move, false, false)));
  }
  accumulator.reset();
  pointerLockCenterLocal.reset();
  pointerLockCenterScreen.reset();
  pointerRegionTopLeftGlobal.reset();
  lastLocalPosition.reset();
  skipNextMove = false;
  callbacks.setPointerInsideImage(false);
}

void RelativeMouseModel::_disableNativeRelativeMouseMode() {
  NativeRelativeHolder& native = window_.global<NativeRelativeHolder>();
  // Only the holder may release; otherwise a model that is closing would end another's lock. The
  // holder is cleared before the launcher is told, so deltas still on their way are dropped.
  if (!native.is(this)) return;
  native.holder.reset();
  releaseNativeMode(window_);
}

// Returns false both when sending is not allowed and when it fails. Only a failure can end the
// mode, and only if the caller asks for it and the mode is still on; cleanup sends its own
// messages without asking, so errors cannot loop.
QCoro::Task<bool> RelativeMouseModel::_sendMouseMessageToSession(nlohmann::json message, bool bypassKeyboardPerm,
                                                                bool disableRelativeOnError) {
  if ((!bypassKeyboardPerm && !callbacks.keyboardPerm()) || callbacks.isViewCamera()) co_return false;
  // The callback may change the message, so it has to run before the text is made.
  callbacks.modify(message);
  auto alive = guardModel().checked();
  const QUuid session = sessionId;
  const std::string text = message.dump();
  try {
    co_await alive(platformFFI(window_).ffiBind().sessionSendMouse(session, text));
  } catch (const std::exception& error) {
    qDebug().noquote() << "[RelMouse] Error sending mouse message:" << error.what();
    if (disableRelativeOnError && enabled->get()) _disableWithCleanup();
    co_return false;
  }
  co_return true;
}

}  // namespace models
