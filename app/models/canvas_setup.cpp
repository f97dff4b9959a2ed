#include "models/canvas_setup.h"

#include "engine/lifetime_guard.h"
#include "models/canvas_model.h"
#include "models/cursor_model.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/session_view.h"

namespace models {

// The desktop reads no saved canvas back, so the cursor starts at the shown displays' corner.
QCoro::Task<> initializeCursorAndCanvas(std::shared_ptr<FFI> session) {
  const std::optional<QRectF> shown = session->ffiModel->_shownRect;
  session->cursorModel->updateDisplayOrigin(shown ? shown->left() : 0, shown ? shown->top() : 0);
  co_return;
}

QCoro::Task<> setCanvasConfig(engine::Engine& window, QUuid sessionId, int display, double xCursor,
                              double yCursor, double xCanvas, double yCanvas, double scale) {
  nlohmann::ordered_json config = {{"xCursor", xCursor}, {"yCursor", yCursor}, {"xCanvas", xCanvas},
                                   {"yCanvas", yCanvas}, {"scale", scale},     {"currentDisplay", display}};
  const std::string key = "canvas";
  const std::string value = config.dump();
  co_await platformFFI(window).ffiBind().sessionSetUiOption(sessionId, key, value);
}

void clearWaitingForImage(FFI& session) {
  session.view().closeDialog(session.sessionId.toString(QUuid::WithoutBraces).toStdString() + "-waiting-for-image");
}

QCoro::Task<> FFI::saveCanvas() {
  const int display = ffiModel->pi->currentDisplay;
  const double xCursor = cursorModel->x - cursorModel->displayOriginX;
  const double yCursor = cursorModel->y - cursorModel->displayOriginY;
  co_await setCanvasConfig(window_, sessionId, display, xCursor, yCursor, canvasModel->x, canvasModel->y,
                           canvasModel->scale);
}

QCoro::Task<> FFI::onEvent2UIRgba() {
  std::shared_ptr<FFI> keep = shared_from_this();  // a first-frame callback may let go of the session
  engine::LifetimeGuard alive = windowGuard_;
  if (ffiModel->waitingDialogShown.get()) {
    ffiModel->waitingDialogShown.set(false);
    ffiModel->_waitingDialogTimer.reset();
    clearWaitingForImage(*this);
  }
  if (!ffiModel->waitingForFirstImage.get()) co_return;
  ffiModel->waitingForFirstImage.set(false);
  if (ffiModel->_pendingRestoreTimer) ffiModel->_pendingRestoreTimer->cancel();
  ffiModel->_restartTimer.reset();
  view().closeAllDialogs();
  std::exception_ptr failure;
  try {
    co_await alive(canvasModel->updateViewStyle());
    co_await alive(canvasModel->updateScrollStyle());
    co_await alive(canvasModel->initializeEdgeScrollEdgeThickness());
    const std::vector<ImageModel::FirstImageCallback> callbacks = imageModel->firstImageCallbacks;
    for (const auto& callback : callbacks) callback(id);
  } catch (...) {
    engine::rethrowIfOwnerGone();
    failure = std::current_exception();
  }
  co_await alive(_applyPendingMonitorRestore());
  if (failure) std::rethrow_exception(failure);
}

}  // namespace models
