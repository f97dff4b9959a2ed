/*
 * Runs the life of a page that shows a remote session's picture, from creating the session to its
 * disposal. A derived page calls createSession before startSession and buildBackdrop before
 * buildBodyOnChanges, and needs viewLayers_ in place for buildPictureLayers. From then on two
 * observables steer the display: infoReceived swaps the filler for the picture, and together with
 * waitingForFirstImage it decides which overlays buildBody stacks. Callbacks that may outlast the
 * page or session hold weak pointers, and windowAlive_ guards work that would touch a window
 * already gone.
 */
#include "desktop/pages/picture_session_page.h"

#include <QPalette>
#include <QPointer>

#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/shared_state.h"
#include "common/widgets/overlay/mobile_actions.h"
#include "common/widgets/overlay/overlay.h"
#include "common/widgets/session_widgets_view.h"
#include "desktop/pages/session_layers.h"
#include "desktop/widgets/kb_layout_type_chooser.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/cursor_model.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/session_models.h"
#include "models/state_model.h"
#include "models/texture_model.h"
#include "models/wakelock_manager.h"

namespace desktop {

// One map per window, from peer id to whether disposal closes the session; a missing id means
// close. The local Map type gives window.global a type of its own to store it under.
std::map<std::string, bool>& closeSessionOnDispose(engine::Engine& window) {
  struct Map {
    std::map<std::string, bool> values;
  };
  return window.global<Map>().values;
}

// Takes its values by copy, because it goes on across waits after the page may be gone; the shared
// ffi keeps the session's models alive until the end.
QCoro::Task<> disposePictureSession(engine::Engine& window, std::string id, std::shared_ptr<models::FFI> ffi,
                                    std::string wakelockKey, DisposeSteps kindSteps) {
  auto alive = engine::guard(window);
  auto& map = closeSessionOnDispose(window);
  bool closeSession = true;
  if (auto it = map.find(id); it != map.end()) {
    closeSession = it->second;
    // Erased before the first wait, so the choice counts for one disposal and a later tab of the
    // same peer starts from the default again.
    map.erase(it);
  }
  // The steps of the page's kind run first, while the images and the session are still there.
  co_await alive(kindSteps(window, id, ffi, closeSession));
  // Skipped when the session is to stay open, so its input state is left as it is.
  if (closeSession) ffi->inputModel->enterOrLeave(false);
  ffi->dialogManager().hideMobileActionsOverlay();
  ffi->imageModel->disposeImage();
  ffi->cursorModel->disposeImages();
  co_await alive(ffi->close(closeSession));
  ffi->dialogManager().dismissAll();
  models::WakelockManager::disable(window, wakelockKey);
  // A tab of the same peer opened meanwhile has registered its own session and uses the peer's states.
  if (auto registered = window.registry().find<models::FFI>(id); registered && registered != ffi) co_return;
  // Reached when the registry holds this very session, or none, under the id.
  window.registry().remove<models::FFI>(id);
  shared_state::removeSharedStates(window, id);
}

PictureSessionPage::PictureSessionPage(engine::Engine& window, std::string id,
                                       std::shared_ptr<ToolbarState> toolbarState,
                                       std::weak_ptr<common::DesktopTabController> tabController)
    : window_(window), id_(std::move(id)), toolbarState_(std::move(toolbarState)),
      tabController_(std::move(tabController)) {
  shared_state::initSharedStates(window_, id_);
  utils::multiWindowEvents(window_).addListener(this);
}

PictureSessionPage::~PictureSessionPage() {
  // A page can be deleted after its window, and window_ must not be used then.
  if (windowAlive_) utils::multiWindowEvents(window_).removeListener(this);
}

QUuid PictureSessionPage::sessionId() const { return ffi_->sessionId; }

int PictureSessionPage::currentDisplay() const { return ffi_->ffiModel->pi->currentDisplay; }

// Null while there is no content, or when the content is not a blockable overlay.
widgets::BlockableOverlay* PictureSessionPage::blockableOverlay() const {
  return dynamic_cast<widgets::BlockableOverlay*>(content_);
}

void PictureSessionPage::createSession(std::optional<QUuid> sessionId, std::function<void(models::FFI&)> onFirstImage) {
  // A fresh key for each page, so that two pages of the same peer do not release each other's
  // wakelock.
  wakelockKey_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  overlayState_ = std::make_shared<widgets::BlockableOverlayState>(window_);
  setAutoFillBackground(true);
  ffi_ = models::FFI::create(window_, sessionId);
  widgets::installSessionWidgets(ffi_);
  window_.registry().put<models::FFI>(ffi_, id_);
  // The session owns the image model that stores the callback below; a shared pointer captured
  // there would form a cycle and the session would never be freed.
  std::weak_ptr<models::FFI> weak = ffi_;
  engine::Engine* w = &window_;
  // onFirstImage runs ahead of the keyboard layout chooser and the recording status, which both
  // read from the session.
  ffi_->imageModel->firstImageCallbacks.push_back([weak, w, onFirstImage](const std::string&) {
    auto session = weak.lock();
    if (!session) return;
    if (onFirstImage) onFirstImage(*session);
    engine::spawn(kb_layout_type_chooser::showKBLayoutTypeChooserIfNeeded(session->ffiModel->pi->platform,
                                                                          &session->dialogManager()));
    session->recordingModel->updateStatus(models::platformFFI(*w).ffiBind().sessionGetIsRecording(session->sessionId));
  });
}

// Works on the session, the wakelock key and the overlay state that createSession made, so it must
// come after it.
void PictureSessionPage::startSession(const models::StartOptions& options) {
  ffi_->start(id_, options);
  models::WakelockManager::enable(window_, wakelockKey_);
  ffi_->ffiModel->updateEventListener(ffi_->sessionId, id_);
  models::PlatformFFI& platform = models::platformFFI(window_);
  const std::string remote = "remote";
  engine::spawn(platform.ffiBind().pluginSyncUi(remote));
  engine::spawn(ffi_->qualityMonitorModel->checkShowQualityMonitor(ffi_->sessionId));
  ffi_->dialogManager().loadMobileActionsOverlayVisible();
  overlayState_->applyFfi(*ffi_);
}

void PictureSessionPage::buildBackdrop(const std::string& kind) {
  // Has no parent yet; buildBody places it in the page's content and reuses it in later builds.
  bodyLayers_ = new LayerStack;
  backdrop_ = new LayerStack(bodyLayers_);
  backdrop_->setObjectName(QString::fromStdString(kind + "Backdrop"));
  backdrop_->setAutoFillBackground(true);
  QPalette black;
  black.setColor(QPalette::Window, Qt::black);
  backdrop_->setPalette(black);
}

void PictureSessionPage::buildPictureLayers(const std::string& kind) {
  // Called directly for the present state, then again by the two listeners for each change of the
  // peer info or the current display.
  showPicture(kind);
  watches_.push_back(ffi_->ffiModel->pi->infoReceived.listen([this, kind] { showPicture(kind); }));
  watches_.push_back(
      shared_state::CurrentDisplayState.find(window_, id_).listen([this, kind] { showPicture(kind); }));
  quality_ = new widgets::QualityMonitor(*ffi_->qualityMonitorModel);
  QWidget* corner = pointerRegion(quality_, false);
  corner->setParent(viewLayers_);
  viewLayers_->corner = corner;
  watches_.push_back(ffi_->qualityMonitorModel->listen([this, corner] {
    corner->setVisible(ffi_->qualityMonitorModel->show());
    // The size is settled before the move, as the position depends on it: a corner 150 wide in
    // layers 800 wide goes to x = 800 - 150 - 10 = 640.
    corner->adjustSize();
    corner->move(viewLayers_->width() - corner->width() - 10, 10);
  }));
  corner->setVisible(ffi_->qualityMonitorModel->show());
}

// Safe to repeat: before the peer info arrives it makes one filler, and afterwards it makes one
// image. Later calls only tell the texture model the current display and keep the image widget.
void PictureSessionPage::showPicture(const std::string& kind) {
  if (!ffi_->ffiModel->pi->infoReceived.get()) {
    if (!filler_) {
      filler_ = new QWidget(viewLayers_);
      filler_->setObjectName(QString::fromStdString(kind + "Filler"));
      fillWith(viewLayers_, filler_);
      filler_->show();
    }
    return;
  }
  delete filler_;
  filler_ = nullptr;
  ffi_->textureModel->updateCurrentDisplay(shared_state::CurrentDisplayState.find(window_, id_).get());
  if (image_) return;
  image_ = makeImage();
  image_->setParent(viewLayers_);
  // Puts the image below its siblings, so the quality monitor stays visible on top of it.
  image_->lower();
  fillWith(viewLayers_, image_);
  image_->show();
}

void PictureSessionPage::buildBodyOnChanges() {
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
  // The first build is direct, so the page has content without waiting for a change.
  buildBody();
}

// Without peer info an overlay lies above the toolbar; with info but no image yet it lies below,
// which leaves the toolbar on top. Once both are there no overlay is added, except the mobile
// actions for an Android peer.
void PictureSessionPage::buildBody() {
  const bool info = ffi_->ffiModel->pi->infoReceived.get();
  const bool waiting = ffi_->ffiModel->waitingForFirstImage.get();
  // The body is kept from build to build, so it is taken out of the old content before that
  // content is replaced.
  bodyLayers_->setParent(nullptr);
  // Looping over the addresses lets each member be nulled as its widget is deleted. A deleted slot
  // also leaves its parent, so the old content no longer refers to it.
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
  // Applies the present visibility once; later changes come through the listener set in
  // mobileActionsSlot.
  if (mobileBar) lowerSlot_->setVisible(ffi_->dialogManager().mobileActionsOverlayVisible.get());
}

QWidget* PictureSessionPage::emptyOverlay() { return new widgets::BlockableOverlay(new QWidget, overlayState_, true); }

QWidget* PictureSessionPage::mobileActionsSlot() {
  std::weak_ptr<models::FFI> weak = ffi_;
  QWidget* entry = common::makeMobileActionsOverlayEntry(
      [weak] {
        if (auto session = weak.lock()) session->dialogManager().setMobileActionsOverlayVisible(false);
      },
      ffi_);
  engine::Observable<bool>& visible = ffi_->dialogManager().mobileActionsOverlayVisible;
  QPointer<QWidget> shown = entry;
  // Assigning replaces the subscription of an earlier build. The next buildBody deletes the entry
  // while this listener may still be active, hence the QPointer check.
  mobileActionsWatch_ = visible.listen([shown, &visible] {
    if (shown) shown->setVisible(visible.get());
  });
  return entry;
}

QWidget* PictureSessionPage::toolbarLayerOfPage() {
  // The toolbar's callbacks may run after the page is deleted; they then do nothing.
  QPointer<PictureSessionPage> self = this;
  return toolbarLayer(
      window_, id_, ffi_, toolbarState_,
      [self](int64_t key, std::function<void(bool)> callback) {
        if (self) self->registerImageHover(key, std::move(callback));
      },
      [self](int64_t key) {
        if (self) self->unregisterImageHover(key);
      });
}

// Drops the toolbar and the subscriptions in watches_, whose callbacks use this page's members.
void PictureSessionPage::releaseLayers() {
  delete toolbarSlot_;
  toolbarSlot_ = nullptr;
  watches_.clear();
}

// There is room for one callback: a new registration replaces the previous one, whatever its key.
void PictureSessionPage::registerImageHover(int64_t key, std::function<void(bool)> callback) {
  imageHover_ = std::make_pair(key, std::move(callback));
}

void PictureSessionPage::unregisterImageHover(int64_t key) {
  // The key check protects a newer registration: if 1 was replaced by 2, a late unregister of 1
  // leaves 2 in place.
  if (imageHover_ && imageHover_->first == key) imageHover_.reset();
}

// A failing listener never disturbs the pointer handling.
void PictureSessionPage::callImageHover(bool over) {
  if (!imageHover_ || !imageHover_->second) return;
  try {
    imageHover_->second(over);
  } catch (...) {
  }
}

void PictureSessionPage::enterImage() {
  cursorOverImage_.set(true);
  callImageHover(true);
  // The keyboard node gets the focus before the input model is told that the pointer is inside.
  focusKeyboardNode();
  ffi_->inputModel->enterOrLeave(true);
}

void PictureSessionPage::leaveImage(QPointF position) {
  // Comes first, while the input model still counts the pointer as inside, and only when
  // ffiModel's keyboard() is true.
  if (ffi_->ffiModel->keyboard()) ffi_->inputModel->tryMoveEdgeOnExit(position);
  cursorOverImage_.set(false);
  callImageHover(false);
  ffi_->inputModel->enterOrLeave(false);
}

void PictureSessionPage::focusKeyboardNode() {
  if (!keyboardNode_->hasFocus()) keyboardNode_->setFocus(Qt::MouseFocusReason);
}

void PictureSessionPage::showEvent(QShowEvent*) {
  // A page is shown again on each return to its tab, but the work after the first draw must run
  // once. It is posted so that it starts after this event has been handled.
  if (firstDrawn_) return;
  firstDrawn_ = true;
  engine::post(this, [this] {
    if (windowAlive_) afterFirstDraw();
  });
}

void PictureSessionPage::showConnectingBox() {
  // The cancel callback captures the window and not the page, as it needs nothing of the page.
  engine::Engine* w = &window_;
  // A tab first shown after its first picture has nothing left to wait for: no box would close.
  if (ffi_->ffiModel->waitingForFirstImage.get()) {
    ffi_->dialogManager().showLoading("Connecting...", [w] { common::closeConnection(*w); });
  }
}

// Runs the controller's selection callback by hand for this page's id, without changing the
// selection; does nothing if the controller is gone or has no callback.
void PictureSessionPage::reportSelected() {
  if (auto controller = tabController_.lock(); controller && controller->onSelected) controller->onSelected(id_);
}

// The content is in no Qt layout, so it has to be stretched over the page at each resize.
void PictureSessionPage::resizeEvent(QResizeEvent*) { fillWith(this, content_); }

void PictureSessionPage::onWindowFocus() { state_model::stateGlobal(window_).isFocused.set(true); }

void PictureSessionPage::onWindowBlur() { state_model::stateGlobal(window_).isFocused.set(false); }

// A minimized window gives up its wakelock. It can come back either maximized or restored, so both
// of the handlers below take the lock again under the same key.
void PictureSessionPage::onWindowMinimize() { models::WakelockManager::disable(window_, wakelockKey_); }

void PictureSessionPage::onWindowMaximize() { models::WakelockManager::enable(window_, wakelockKey_); }

void PictureSessionPage::onWindowRestore() { models::WakelockManager::enable(window_, wakelockKey_); }

void PictureSessionPage::onWindowEnterFullScreen() { state_model::stateGlobal(window_).setFullscreen(true); }

void PictureSessionPage::onWindowLeaveFullScreen() { state_model::stateGlobal(window_).setFullscreen(false); }

}  // namespace desktop
