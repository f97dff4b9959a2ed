#include "models/relative_mouse_model.h"

#include <QDebug>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "utils/platform_channel.h"

namespace models {

namespace {

// The window's one model that holds the launcher's native relative mode; a model that is gone holds nothing.
struct NativeRelativeHolder {
  std::weak_ptr<RelativeMouseModel*> holder;  // the holder's handle
  bool is(const RelativeMouseModel* model) const {
    auto handle = holder.lock();
    return handle && *handle == model;
  }
};

QCoro::Task<> ignoreResult(QCoro::Task<bool> send) { co_await std::move(send); }

}  // namespace

RelativeMouseModel::RelativeMouseModel(engine::Engine& window, QUuid sessionId,
                                       std::shared_ptr<engine::Observable<bool>> enabled, Callbacks callbacks)
    : sessionId(sessionId), enabled(std::move(enabled)), callbacks(std::move(callbacks)), window_(window) {}

bool RelativeMouseModel::isNativeHolder() const { return window_.global<NativeRelativeHolder>().is(this); }

bool RelativeMouseModel::handleKeyEvent(const KeyEvent& event, bool alt, bool command, bool ctrl) {
  return _handleExitShortcut(alt, command, ctrl, event.kind == KeyEventKind::down, event.logicalKey);
}

bool RelativeMouseModel::handleRawKeyEvent(const RawKeyEvent& event) {
  return _handleExitShortcut(event.altHeld, event.metaHeld, event.controlHeld, event.down && !event.repeat,
                             event.key.logicalKey);
}

bool RelativeMouseModel::_handleExitShortcut(bool alt, bool command, bool ctrl, bool keyDown, uint64_t logicalKey) {
  (void)alt, (void)ctrl;  // Command+Alt+G and Command+Control+G exit too
  if (!callbacks.keyboardPerm() || callbacks.isViewCamera() || !enabled->get()) return false;
  if (!keyDown || logicalKey != 'g' || !command) return false;
  _disableWithCleanup();
  return true;
}

void RelativeMouseModel::onEnterOrLeaveImage(bool enter) {
  if (enabled->get()) callbacks.setPointerInsideImage(enter);
}

void RelativeMouseModel::dispose() {
  if (disposed) return;
  disposed = true;
  _performCleanupCore();
  imageWidgetSize.reset();
  enabled->set(false);
  std::function<void()> ended = std::move(onDisabled);
  onDisabled = nullptr;
  if (ended) ended();
}

void RelativeMouseModel::_performCleanupCore() {
  nlohmann::json marker = {{"relative_mouse_mode", "0"}};
  engine::spawn(ignoreResult(_sendMouseMessageToSession(marker, true, false)));
  _disableNativeRelativeMouseMode();
  _resetState();
}

void RelativeMouseModel::_disableWithCleanup() {
  _performCleanupCore();
  enabled->set(false);
  if (onDisabled) onDisabled();
}

void RelativeMouseModel::_resetState() {
  flushTimer.reset();
  if (pendingDx != 0 || pendingDy != 0) {
    nlohmann::json move = {{"type", "move_relative"}, {"x", std::to_string(pendingDx)},
                           {"y", std::to_string(pendingDy)}};
    pendingDx = pendingDy = 0;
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
  if (!native.is(this)) return;
  native.holder.reset();
  engine::MethodChannel(window_.appMessenger(), utils::kHostChannel).invokeMethod("disableNativeRelativeMouseMode");
}

QCoro::Task<bool> RelativeMouseModel::_sendMouseMessageToSession(nlohmann::json message, bool bypassKeyboardPerm,
                                                                bool disableRelativeOnError) {
  if ((!bypassKeyboardPerm && !callbacks.keyboardPerm()) || callbacks.isViewCamera()) co_return false;
  callbacks.modify(message);
  const QUuid session = sessionId;
  const std::string text = message.dump();
  try {
    co_await platformFFI(window_).ffiBind().sessionSendMouse(session, text);
  } catch (const std::exception& error) {
    qDebug().noquote() << "[RelMouse] Error sending mouse message:" << error.what();
    if (disableRelativeOnError && enabled->get()) _disableWithCleanup();
    co_return false;
  }
  co_return true;
}

}  // namespace models
