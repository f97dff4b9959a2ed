#include "desktop/pages/view_camera_page.h"

#include <QDebug>
#include <QEvent>
#include <QPalette>
#include <QPointer>

#include "common/msg_box.h"
#include "common/shared_state.h"
#include "common/widgets/dialog/client_close.h"
#include "common/widgets/overlay/mobile_actions.h"
#include "common/widgets/overlay/overlay.h"
#include "common/widgets/remote_input/camera_raw_pointer_mouse_region.h"
#include "common/widgets/remote_input/raw_touch_gesture_region.h"
#include "desktop/pages/camera_image.h"
#include "desktop/pages/remote_page.h"
#include "desktop/pages/session_layers.h"
#include "desktop/widgets/kb_layout_type_chooser.h"
#include "engine/engine.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "models/wakelock_manager.h"

namespace desktop {

namespace {

// The camera area: entering it lets the system keys through to the page, leaving it stops them again.
class CameraArea : public QWidget {
 public:
  explicit CameraArea(engine::Engine& window) : window_(window) { setMouseTracking(true); }

 protected:
  void enterEvent(QEnterEvent*) override { stopSystemKeys(false); }
  void leaveEvent(QEvent*) override { stopSystemKeys(true); }
  void resizeEvent(QResizeEvent*) override {
    for (QObject* object : children()) {
      if (auto* child = qobject_cast<QWidget*>(object)) child->setGeometry(rect());
    }
  }

 private:
  void stopSystemKeys(bool stopped) {
    if (windowAlive_) engine::spawn(models::platformFFI(window_).ffiBind().hostStopSystemKeyPropagate(stopped));
  }
  engine::Engine& window_;
  engine::LifetimeGuard windowAlive_ = engine::guard(window_);
};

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
  qInfo().noquote() << "VIEW CAMERA PAGE dispose session" << ffi->sessionId.toString(QUuid::WithoutBraces)
                    << QString::fromStdString(id);
  co_await alive(ffi->textureModel->onViewCameraPageDispose(closeSession));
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

ViewCameraPage::ViewCameraPage(engine::Engine& window, ViewCameraPageArgs args,
                               std::weak_ptr<DesktopTabController> tabController)
    : window_(window), args_(std::move(args)), tabController_(std::move(tabController)) {
  setObjectName("viewCameraPage");
  shared_state::initSharedStates(window_, args_.id);
  wakelockKey_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  overlayState_ = std::make_shared<widgets::BlockableOverlayState>(window_);
  setAutoFillBackground(true);
  initState();
}

QUuid ViewCameraPage::sessionId() const { return ffi_->sessionId; }

int ViewCameraPage::currentDisplay() const { return ffi_->ffiModel->pi->currentDisplay; }

widgets::BlockableOverlay* ViewCameraPage::blockableOverlay() const {
  return dynamic_cast<widgets::BlockableOverlay*>(content_);
}

void ViewCameraPage::initState() {
  ffi_ = models::FFI::create(window_, args_.place.sessionId);
  window_.registry().put<models::FFI>(ffi_, args_.id);
  std::weak_ptr<models::FFI> weak = ffi_;
  engine::Engine* w = &window_;
  ffi_->imageModel->firstImageCallbacks.push_back([weak, w](const std::string&) {
    auto session = weak.lock();
    if (!session) return;
    engine::spawn(kb_layout_type_chooser::showKBLayoutTypeChooserIfNeeded(session->ffiModel->pi->platform,
                                                                          &session->dialogManager()));
    session->recordingModel->updateStatus(models::platformFFI(*w).ffiBind().sessionGetIsRecording(session->sessionId));
  });
  models::StartOptions options;
  applyConnectArgs(args_.connect, options);
  applyDisplayArgs(args_.place, options);
  options.isViewCamera = true;
  ffi_->start(args_.id, options);
  models::WakelockManager::enable(window_, wakelockKey_);
  ffi_->ffiModel->updateEventListener(ffi_->sessionId, args_.id);
  models::PlatformFFI& platform = models::platformFFI(window_);
  const std::string remote = "remote";
  engine::spawn(platform.ffiBind().pluginSyncUi(remote));
  engine::spawn(ffi_->qualityMonitorModel->checkShowQualityMonitor(ffi_->sessionId));
  ffi_->dialogManager().loadMobileActionsOverlayVisible();
  utils::multiWindowEvents(window_).addListener(this);
  overlayState_->applyFfi(*ffi_);

  bodyLayers_ = new LayerStack;
  backdrop_ = new LayerStack(bodyLayers_);
  backdrop_->setObjectName("cameraBackdrop");
  backdrop_->setAutoFillBackground(true);
  QPalette black;
  black.setColor(QPalette::Window, Qt::black);
  backdrop_->setPalette(black);
  buildCameraArea();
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
  buildBody();
}

void ViewCameraPage::showEvent(QShowEvent*) {
  if (firstDrawn_) return;
  firstDrawn_ = true;
  engine::post(this, [this] { afterFirstDraw(); });
}

void ViewCameraPage::afterFirstDraw() {
  if (!windowAlive_) return;
  engine::Engine* w = &window_;
  // A tab first shown after its first picture has nothing left to wait for: no box would close.
  if (ffi_->ffiModel->waitingForFirstImage.get()) {
    ffi_->dialogManager().showLoading("Connecting...", [w] { common::closeConnection(*w); });
  }
  if (auto controller = tabController_.lock(); controller && controller->onSelected) controller->onSelected(args_.id);
}

ViewCameraPage::~ViewCameraPage() {
  // The toolbar unregisters its hover callback while the page still holds it.
  delete toolbarSlot_;
  toolbarSlot_ = nullptr;
  watches_.clear();
  if (!windowAlive_) return;
  utils::multiWindowEvents(window_).removeListener(this);
  engine::spawn(disposeSession(window_, args_.id, ffi_, wakelockKey_));
}

void ViewCameraPage::buildCameraArea() {
  auto area = new CameraArea(window_);
  area->setObjectName("cameraArea");
  area->setParent(backdrop_);
  focusNode_ = area;
  focusNode_->setFocusPolicy(Qt::StrongFocus);
  viewLayers_ = new ViewStyleUpdater(window_, ffi_);
  viewLayers_->setParent(area);
  showPicture();
  watches_.push_back(ffi_->ffiModel->pi->infoReceived.listen([this] { showPicture(); }));
  watches_.push_back(shared_state::CurrentDisplayState.find(window_, args_.id).listen([this] { showPicture(); }));
  quality_ = new widgets::QualityMonitor(*ffi_->qualityMonitorModel);
  QWidget* corner = pointerWrapper(quality_, false);
  corner->setParent(viewLayers_);
  viewLayers_->corner = corner;
  watches_.push_back(ffi_->qualityMonitorModel->listen([this, corner] {
    corner->setVisible(ffi_->qualityMonitorModel->show());
    corner->adjustSize();
    corner->move(viewLayers_->width() - corner->width() - 10, 10);
  }));
  corner->setVisible(ffi_->qualityMonitorModel->show());
}

void ViewCameraPage::showPicture() {
  if (!ffi_->ffiModel->pi->infoReceived.get()) {
    if (!filler_) {
      filler_ = new QWidget(viewLayers_);
      filler_->setObjectName("cameraFiller");
      fillWith(viewLayers_, filler_);
      filler_->show();
    }
    return;
  }
  delete filler_;
  filler_ = nullptr;
  ffi_->textureModel->updateCurrentDisplay(shared_state::CurrentDisplayState.find(window_, args_.id).get());
  if (image_) return;
  image_ = new CameraImagePaint(ffi_, cursorOverImage_, [this](QWidget* child) { return pointerWrapper(child, true); });
  image_->setParent(viewLayers_);
  image_->lower();
  fillWith(viewLayers_, image_);
  image_->show();
}

void ViewCameraPage::focusPage() {
  if (!focusNode_->hasFocus()) focusNode_->setFocus(Qt::MouseFocusReason);
}

QWidget* ViewCameraPage::pointerWrapper(QWidget* child, bool withSteps) {
  auto focus = [this] { focusPage(); };
  std::function<void()> onEnter;
  std::function<void(QPointF)> onLeave;
  if (withSteps) {
    onEnter = [this] { enterView(); };
    onLeave = [this](QPointF position) { leaveView(position); };
  }
  auto pointerRegion = new remote_input::CameraRawPointerMouseRegion(*ffi_->inputModel, child, onEnter, onLeave, focus);
  auto touchRegion = new remote_input::RawTouchGestureDetectorRegion(pointerRegion, ffi_, true);
  touchRegion->setPointerDownCallback(focus);
  return touchRegion;
}

QWidget* ViewCameraPage::emptyOverlay() { return new widgets::BlockableOverlay(new QWidget, overlayState_, true); }

QWidget* ViewCameraPage::mobileActionsSlot() {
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

void ViewCameraPage::buildBody() {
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
  QPointer<ViewCameraPage> self = this;
  toolbarSlot_ = toolbarLayer(
      window_, args_.id, ffi_, args_.toolbarState,
      [self](int64_t key, std::function<void(bool)> callback) {
        if (self) self->registerImageListener(key, std::move(callback));
      },
      [self](int64_t key) {
        if (self) self->unregisterImageListener(key);
      });
  if (!info) upperSlot_ = emptyOverlay();
  content_ = stackSessionBody(this, window_, *ffi_, bodyLayers_, {lowerSlot_, toolbarSlot_, upperSlot_},
                              info && !waiting, overlayState_, previous);
  if (mobileBar) lowerSlot_->setVisible(ffi_->dialogManager().mobileActionsOverlayVisible.get());
}

void ViewCameraPage::resizeEvent(QResizeEvent*) { fillWith(this, content_); }

void ViewCameraPage::registerImageListener(int64_t key, std::function<void(bool)> listener) {
  imageListener_ = std::make_pair(key, std::move(listener));
}

void ViewCameraPage::unregisterImageListener(int64_t key) {
  if (imageListener_ && imageListener_->first == key) imageListener_.reset();
}

void ViewCameraPage::callImageListener(bool over) {
  if (!imageListener_) return;
  try {
    imageListener_->second(over);
  } catch (...) {
  }
}

bool ViewCameraPage::requestBack() {
  engine::spawn(dialog::clientClose(ffi_->sessionId, ffi_));
  return false;
}

void ViewCameraPage::enterView() {
  cursorOverImage_.set(true);
  callImageListener(true);
  focusPage();
  ffi_->inputModel->enterOrLeave(true);
}

void ViewCameraPage::leaveView(QPointF position) {
  if (ffi_->ffiModel->keyboard()) ffi_->inputModel->tryMoveEdgeOnExit(position);
  cursorOverImage_.set(false);
  callImageListener(false);
  ffi_->inputModel->enterOrLeave(false);
}

void ViewCameraPage::onWindowFocus() { state_model::stateGlobal(window_).isFocused.set(true); }

void ViewCameraPage::onWindowBlur() { state_model::stateGlobal(window_).isFocused.set(false); }

void ViewCameraPage::onWindowMinimize() { models::WakelockManager::disable(window_, wakelockKey_); }

void ViewCameraPage::onWindowMaximize() { models::WakelockManager::enable(window_, wakelockKey_); }

void ViewCameraPage::onWindowRestore() { models::WakelockManager::enable(window_, wakelockKey_); }

void ViewCameraPage::onWindowEnterFullScreen() { state_model::stateGlobal(window_).setFullscreen(true); }

void ViewCameraPage::onWindowLeaveFullScreen() { state_model::stateGlobal(window_).setFullscreen(false); }

}  // namespace desktop
