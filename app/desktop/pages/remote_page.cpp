#include "desktop/pages/remote_page.h"

#include <QDebug>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>

#include "common/msg_box.h"
#include "common/shared_state.h"
#include "common/widgets/toolbar/wayland_consent.h"
#include "common/widgets/overlay/mobile_actions.h"
#include "common/widgets/overlay/overlay.h"
#include "common/widgets/remote_input/raw_key_focus_scope.h"
#include "common/widgets/remote_input/raw_pointer_mouse_region.h"
#include "common/widgets/remote_input/raw_touch_gesture_region.h"
#include "desktop/pages/remote_image.h"
#include "desktop/pages/session_layers.h"
#include "desktop/widgets/kb_layout_type_chooser.h"
#include "desktop/widgets/remote_toolbar/remote_toolbar.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "models/wakelock_manager.h"

namespace desktop {

// The pending re-centre of the pointer lock; its end cancels it.
class PointerLockTimer {
 public:
  explicit PointerLockTimer(std::function<void()> fn) {
    engine::singleShot(&context_, std::chrono::milliseconds(100), std::move(fn));
  }

 private:
  QObject context_;
};

std::chrono::milliseconds& privacyModeToggledAt(engine::Engine& window) {
  struct ToggledAt {
    std::chrono::milliseconds at = engine::clockNow() - std::chrono::hours(1);
  };
  return window.global<ToggledAt>().at;
}

std::map<std::string, bool>& closeSessionOnDispose(engine::Engine& window) {
  struct Map {
    std::map<std::string, bool> values;
  };
  return window.global<Map>().values;
}

namespace {

// The page's end, run after the page widget has gone: everything is held by value. A window that goes
// first takes its sessions with it, so the end stops there.
QCoro::Task<> disposeSession(engine::Engine& window, std::string id, std::shared_ptr<models::FFI> ffi,
                             std::string wakelockKey) {
  auto alive = engine::guard(window);
  auto& map = closeSessionOnDispose(window);
  bool closeSession = true;
  if (auto it = map.find(id); it != map.end()) {
    closeSession = it->second;
    map.erase(it);
  }
  if (closeSession) {
    toolbar::clearWaylandKeyboardPromptSuppressedForConnection(window,
                                                               ffi->sessionId.toString(QUuid::WithoutBraces).toStdString());
  }
  models::PlatformFFI& platform = models::platformFFI(window);
  qInfo().noquote() << "REMOTE PAGE dispose session" << ffi->sessionId.toString(QUuid::WithoutBraces) << QString::fromStdString(id);
  co_await alive(platform.ffiBind().hostStopSystemKeyPropagate(true));
  co_await alive(ffi->textureModel->onRemotePageDispose(closeSession));
  if (closeSession) ffi->inputModel->enterOrLeave(false);
  ffi->dialogManager().hideMobileActionsOverlay();
  ffi->imageModel->disposeImage();
  ffi->cursorModel->disposeImages();
  co_await alive(ffi->close(closeSession));
  ffi->dialogManager().dismissAll();
  models::WakelockManager::disable(window, wakelockKey);
  // A tab of the same peer opened meanwhile has registered its own session and uses the peer's states.
  if (auto registered = window.registry().find<models::FFI>(id); registered && registered != ffi) co_return;
  window.registry().remove<models::FFI>(id);
  shared_state::removeSharedStates(window, id);
}

}  // namespace

RemotePage::RemotePage(engine::Engine& window, RemotePageArgs args, std::weak_ptr<DesktopTabController> tabController)
    : window_(window), args_(std::move(args)), tabController_(std::move(tabController)) {
  setObjectName("remotePage");
  shared_state::initSharedStates(window_, args_.id);
  zoomCursor_ = &shared_state::PeerBoolOption::find(window_, args_.id, "zoom-cursor");
  showRemoteCursor_ = &shared_state::ShowRemoteCursorState.find(window_, args_.id);
  keyboardEnabled_ = &shared_state::KeyboardEnabledState.find(window_, args_.id);
  remoteCursorMoved_ = &shared_state::RemoteCursorMovedState.find(window_, args_.id);
  wakelockKey_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  overlayState_ = std::make_shared<widgets::BlockableOverlayState>(window_);
  setAutoFillBackground(true);
  initState();
}

QUuid RemotePage::sessionId() const { return ffi_->sessionId; }

int RemotePage::currentDisplay() const { return ffi_->ffiModel->pi->currentDisplay; }

widgets::BlockableOverlay* RemotePage::blockableOverlay() const {
  return dynamic_cast<widgets::BlockableOverlay*>(content_);
}

void RemotePage::initState() {
  ffi_ = models::FFI::create(window_, args_.place.sessionId);
  window_.registry().put<models::FFI>(ffi_, args_.id);
  std::weak_ptr<models::FFI> weak = ffi_;
  engine::Engine* w = &window_;
  ffi_->imageModel->firstImageCallbacks.push_back([weak, w](const std::string&) {
    auto session = weak.lock();
    if (!session) return;
    session->canvasModel->activateLocalCursor();
    engine::spawn(kb_layout_type_chooser::showKBLayoutTypeChooserIfNeeded(session->ffiModel->pi->platform, &session->dialogManager()));
    session->recordingModel->updateStatus(models::platformFFI(*w).ffiBind().sessionGetIsRecording(session->sessionId));
  });
  ffi_->canvasModel->initializeEdgeScrollFallback(this);
  models::StartOptions options;
  applyConnectArgs(args_.connect, options);
  applyDisplayArgs(args_.place, options);
  options.switchUuid = args_.switchUuid;
  ffi_->start(args_.id, options);
  models::WakelockManager::enable(window_, wakelockKey_);
  ffi_->ffiModel->updateEventListener(ffi_->sessionId, args_.id);
  models::PlatformFFI& platform = models::platformFFI(window_);
  const std::string remote = "remote";
  engine::spawn(platform.ffiBind().pluginSyncUi(remote));
  engine::spawn(ffi_->qualityMonitorModel->checkShowQualityMonitor(ffi_->sessionId));
  ffi_->dialogManager().loadMobileActionsOverlayVisible();
  overlayState_->applyFfi(*ffi_);
  ffi_->inputModel->onRelativeMouseModeDisabled = [this] { cancelPointerLockCenterDebounceTimer(); };
  watches_.push_back(ffi_->ffiModel->pi->infoReceived.listen([this] {
    if (ffi_->ffiModel->pi->infoReceived.get()) engine::spawn(normalizeWaylandKeyboardModeIfNeeded());
  }));
  if (ffi_->ffiModel->pi->infoReceived.get()) engine::spawn(normalizeWaylandKeyboardModeIfNeeded());

  bodyLayers_ = new LayerStack;
  backdrop_ = new LayerStack(bodyLayers_);
  backdrop_->setObjectName("remoteBackdrop");
  backdrop_->setAutoFillBackground(true);
  QPalette black;
  black.setColor(QPalette::Window, Qt::black);
  backdrop_->setPalette(black);
  viewLayers_ = new ViewStyleUpdater(window_, ffi_);
  keyScope_ = new remote_input::RawKeyFocusScope(*ffi_->inputModel, viewLayers_, [](bool focused) {
    qDebug().noquote() << "remote page key scope focus" << focused;
  });
  keyScope_->setParent(backdrop_);
  buildViewLayers();
  // One build per burst of changes, reading the state it finds; a page deleted later than its window builds nothing
  // more.
  auto rebuild = [this] {
    if (bodyRebuildQueued_) return;
    bodyRebuildQueued_ = true;
    engine::post(this, [this] {
      bodyRebuildQueued_ = false;
      if (windowAlive_) buildBody();
    });
  };
  watches_.push_back(ffi_->ffiModel->pi->infoReceived.listen(rebuild));
  watches_.push_back(ffi_->ffiModel->waitingForFirstImage.listen(rebuild));
  watches_.push_back(
      ffi_->inputModel->relativeMouseMode->listen([this] { engine::post(this, [this] { rebuildToolbarSlot(); }); }));
  watches_.push_back(showRemoteCursor_->listen([this] { updateCursorLayer(); }));
  watches_.push_back(remoteCursorMoved_->listen([this] { updateCursorLayer(); }));
  buildBody();
}

void RemotePage::showEvent(QShowEvent*) {
  if (firstDrawn_) return;
  firstDrawn_ = true;
  engine::post(this, [this] { afterFirstDraw(); });
}

void RemotePage::afterFirstDraw() {
  if (!windowAlive_) return;
  engine::Engine* w = &window_;
  // A tab first shown after its first frame has nothing left to wait for: no box would close.
  if (ffi_->ffiModel->waitingForFirstImage.get()) {
    ffi_->dialogManager().showLoading("Connecting...", [w] { common::closeConnection(*w); });
  }
  models::PlatformFFI& platform = models::platformFFI(window_);
  showRemoteCursor_->set(platform.ffiBind().sessionGetToggleOptionSync(ffi_->sessionId, "show-remote-cursor"));
  zoomCursor_->set(platform.ffiBind().sessionGetToggleOptionSync(ffi_->sessionId, "zoom-cursor"));
  if (auto controller = tabController_.lock(); controller && controller->onSelected) controller->onSelected(args_.id);
}

RemotePage::~RemotePage() {
  // The toolbar unregisters its hover callback while the page still holds it.
  delete toolbarSlot_;
  toolbarSlot_ = nullptr;
  watches_.clear();
  pointerLockTimer_.reset();
  ffi_->inputModel->onRelativeMouseModeDisabled = nullptr;
  if (windowAlive_) engine::spawn(disposeSession(window_, args_.id, ffi_, wakelockKey_));
}

void RemotePage::buildViewLayers() {
  std::weak_ptr<models::FFI> weak = ffi_;
  auto pageShows = [this] {
    const bool info = ffi_->ffiModel->pi->infoReceived.get();
    if (!info) {
      if (!filler_) {
        filler_ = new QWidget(viewLayers_);
        filler_->setObjectName("remoteFiller");
        fillWith(viewLayers_, filler_);
        filler_->show();
      }
      return;
    }
    delete filler_;
    filler_ = nullptr;
    ffi_->textureModel->updateCurrentDisplay(shared_state::CurrentDisplayState.find(window_, args_.id).get());
    if (image_) return;
    image_ = new ImagePaint(ffi_, *zoomCursor_, cursorOverImage_, *keyboardEnabled_, *remoteCursorMoved_,
                            [this](QWidget* child) { return inputRegion(child, true); });
    image_->setParent(viewLayers_);
    image_->lower();
    fillWith(viewLayers_, image_);
    image_->show();
  };
  pageShows();
  watches_.push_back(ffi_->ffiModel->pi->infoReceived.listen(pageShows));
  watches_.push_back(shared_state::CurrentDisplayState.find(window_, args_.id).listen([this] {
    if (ffi_->ffiModel->pi->infoReceived.get()) {
      ffi_->textureModel->updateCurrentDisplay(shared_state::CurrentDisplayState.find(window_, args_.id).get());
    }
  }));
  updateCursorLayer();
  quality_ = new widgets::QualityMonitor(*ffi_->qualityMonitorModel);
  QWidget* corner = inputRegion(quality_, false);
  corner->setParent(viewLayers_);
  static_cast<LayerStack*>(viewLayers_)->corner = corner;
  quality_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  watches_.push_back(ffi_->qualityMonitorModel->listen([this, corner] {
    corner->setVisible(ffi_->qualityMonitorModel->show());
    corner->adjustSize();
    corner->move(viewLayers_->width() - corner->width() - 10, 10);
  }));
  corner->setVisible(ffi_->qualityMonitorModel->show());
}

void RemotePage::updateCursorLayer() {
  const bool wanted = !ffi_->canvasModel->cursorEmbedded() && showRemoteCursor_->get() && remoteCursorMoved_->get();
  if (!wanted) {
    delete cursor_;
    cursor_ = nullptr;
    return;
  }
  if (cursor_) return;
  cursor_ = new widgets::CursorPaint(ffi_, *zoomCursor_, viewLayers_);
  fillWith(viewLayers_, cursor_);
  if (image_) cursor_->stackUnder(nullptr);
  cursor_->raise();
  if (QWidget* corner = static_cast<LayerStack*>(viewLayers_)->corner) corner->raise();
  cursor_->show();
}

void RemotePage::focusKeyScope() {
  if (!keyScope_->hasFocus()) keyScope_->setFocus(Qt::MouseFocusReason);
}

QWidget* RemotePage::inputRegion(QWidget* child, bool withCallbacks) {
  models::InputModel& input = *ffi_->inputModel;
  auto focus = [this] { focusKeyScope(); };
  if (!withCallbacks) return new remote_input::RawPointerMouseRegion(input, child, std::nullopt, nullptr, nullptr, focus);
  auto pointerRegion = new remote_input::RawPointerMouseRegion(
      input, child, std::nullopt, [this] { enterView(); }, [this](QPointF p) { leaveView(p); }, focus);
  auto touchRegion = new remote_input::RawTouchGestureDetectorRegion(pointerRegion, ffi_, false);
  touchRegion->setPointerDownCallback(focus);
  return touchRegion;
}

QWidget* RemotePage::emptyOverlay() {
  auto empty = new QWidget;
  auto overlay = new widgets::BlockableOverlay(empty, overlayState_, true);
  return overlay;
}

QWidget* RemotePage::mobileActionsSlot() {
  std::weak_ptr<models::FFI> weak = ffi_;
  QWidget* entry = common::makeMobileActionsOverlayEntry(
      [weak] {
        if (auto session = weak.lock()) session->dialogManager().setMobileActionsOverlayVisible(false);
      },
      ffi_);
  engine::Observable<bool>& visible = ffi_->dialogManager().mobileActionsOverlayVisible;
  QPointer<QWidget> shown = entry;
  mobileActionsWatch_ = visible.listen([shown, &visible] {
    if (shown) shown->setVisible(visible.get());
  });
  return entry;
}

QWidget* RemotePage::toolbarSlotContent() {
  if (ffi_->inputModel->isRelativeMouseMode()) return nullptr;
  QPointer<RemotePage> self = this;
  return toolbarLayer(
      window_, args_.id, ffi_, args_.toolbarState,
      [self](int64_t key, std::function<void(bool)> callback) {
        if (self) self->registerImageHover(key, std::move(callback));
      },
      [self](int64_t key) {
        if (self) self->unregisterImageHover(key);
      });
}

void RemotePage::registerImageHover(int64_t key, std::function<void(bool)> callback) {
  viewHoverKey_ = key;
  viewHoverListener_ = std::move(callback);
}

void RemotePage::unregisterImageHover(int64_t key) {
  if (viewHoverKey_ != key) return;
  viewHoverKey_.reset();
  viewHoverListener_ = nullptr;
}

void RemotePage::rebuildToolbarSlot() {
  if ((toolbarSlot_ == nullptr) == ffi_->inputModel->isRelativeMouseMode()) return;
  delete toolbarSlot_;
  toolbarSlot_ = toolbarSlotContent();
  if (!toolbarSlot_) return;
  toolbarSlot_->setParent(bodyLayers_);
  fillWith(bodyLayers_, toolbarSlot_);
  if (upperSlot_) toolbarSlot_->stackUnder(upperSlot_);
  toolbarSlot_->show();
}

void RemotePage::buildBody() {
  const bool info = ffi_->ffiModel->pi->infoReceived.get();
  const bool waiting = ffi_->ffiModel->waitingForFirstImage.get();
  bodyLayers_->setParent(nullptr);
  for (QWidget** slot : {&lowerSlot_, &toolbarSlot_, &upperSlot_}) {
    delete *slot;
    *slot = nullptr;
  }
  QWidget* previous = content_;
  content_ = nullptr;
  const bool mobileBar = info && !waiting && ffi_->ffiModel->isPeerAndroid();
  if (info && waiting) {
    lowerSlot_ = emptyOverlay();
  } else if (mobileBar) {
    lowerSlot_ = mobileActionsSlot();
  }
  toolbarSlot_ = toolbarSlotContent();
  if (!info) upperSlot_ = emptyOverlay();
  content_ = stackSessionBody(this, window_, *ffi_, bodyLayers_, {lowerSlot_, toolbarSlot_, upperSlot_},
                              info && !waiting, overlayState_, previous);
  if (mobileBar) lowerSlot_->setVisible(ffi_->dialogManager().mobileActionsOverlayVisible.get());
}

void RemotePage::resizeEvent(QResizeEvent*) { fillWith(this, content_); }

void RemotePage::enterView() {
  ffi_->canvasModel->rearmEdgeScroll();
  cursorOverImage_.set(true);
  if (viewHoverListener_) {
    try {
      viewHoverListener_(true);
    } catch (...) {
    }
  }
  focusKeyScope();
  ffi_->inputModel->enterOrLeave(true);
}

void RemotePage::leaveView(QPointF position) {
  ffi_->canvasModel->disableEdgeScroll();
  if (ffi_->ffiModel->keyboard()) ffi_->inputModel->tryMoveEdgeOnExit(position);
  cursorOverImage_.set(false);
  if (viewHoverListener_) {
    try {
      viewHoverListener_(false);
    } catch (...) {
    }
  }
  ffi_->inputModel->enterOrLeave(false);
}

void RemotePage::onWindowBlur() {
  state_model::stateGlobal(window_).isFocused.set(false);
  if (ffi_->inputModel->isRelativeMouseMode()) ffi_->inputModel->onWindowBlur();
}

void RemotePage::onWindowFocus() {
  state_model::stateGlobal(window_).isFocused.set(true);
  if (!ffi_->inputModel->isRelativeMouseMode()) return;
  keyScope_->setFocus();
  ffi_->inputModel->onWindowFocus();
}

void RemotePage::onWindowMinimize() {
  models::WakelockManager::disable(window_, wakelockKey_);
  if (ffi_->inputModel->isRelativeMouseMode()) ffi_->inputModel->onWindowBlur();
}

void RemotePage::onWindowMaximize() {
  models::WakelockManager::enable(window_, wakelockKey_);
  updatePointerLockCenterIfNeeded();
}

void RemotePage::onWindowRestore() {
  models::WakelockManager::enable(window_, wakelockKey_);
  updatePointerLockCenterIfNeeded();
}

void RemotePage::onWindowEnterFullScreen() { state_model::stateGlobal(window_).setFullscreen(true); }

void RemotePage::onWindowLeaveFullScreen() { state_model::stateGlobal(window_).setFullscreen(false); }

void RemotePage::updatePointerLockCenterIfNeeded() {
  if (!ffi_->inputModel->isRelativeMouseMode()) return;
  pointerLockTimer_ = std::make_unique<PointerLockTimer>([this] {
    if (!ffi_->inputModel->isRelativeMouseMode()) return;
    ffi_->inputModel->updatePointerLockCenter();
  });
}

void RemotePage::cancelPointerLockCenterDebounceTimer() { pointerLockTimer_.reset(); }

QCoro::Task<> RemotePage::normalizeWaylandKeyboardModeIfNeeded() {
  if (waylandNormalized_ || waylandNormalizing_) co_return;
  waylandNormalizing_ = true;
  auto alive = engine::guard(this, window_);
  std::shared_ptr<models::FFI> session = ffi_;
  try {
    const models::PeerInfo& pi = *session->ffiModel->pi;
    models::PlatformFFI& platform = models::platformFFI(session->window());
    const QUuid id = session->sessionId;
    const std::string map = "map";
    if (pi.platform == "Linux" && pi.isWayland() && platform.ffiBind().sessionIsKeyboardModeSupported(id, map)) {
      const std::optional<std::string> mode = co_await alive(platform.ffiBind().sessionGetKeyboardMode(id));
      if (mode == map) {
        waylandNormalized_ = true;
      } else {
        co_await alive(platform.ffiBind().sessionSetKeyboardMode(id, map));
        co_await alive(session->inputModel->updateKeyboardMode());
        waylandNormalized_ = true;
      }
    }
  } catch (const std::exception& error) {
    qWarning().noquote() << "Failed to normalize Wayland keyboard mode:" << error.what();
  }
  waylandNormalizing_ = false;
}

}  // namespace desktop
