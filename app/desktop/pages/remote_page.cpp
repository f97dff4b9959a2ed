/*
 * Runs one peer's remote-desktop page on top of PictureSessionPage. The constructor finds the
 * peer's shared flags, creates and starts the session, and then stacks the widgets, each step
 * using what the earlier ones set. From then on notices add or remove the cursor layer and the
 * toolbar, and window events reach the input model while relative mouse mode is on. At the end the
 * page detaches itself from the session and leaves the rest of the teardown to a spawned
 * coroutine.
 */
#include "desktop/pages/remote_page.h"

#include <QDebug>

#include "common/shared_state.h"
#include "common/widgets/overlay/overlay.h"
#include "common/widgets/remote_input/raw_key_focus_scope.h"
#include "common/widgets/remote_input/raw_pointer_mouse_region.h"
#include "common/widgets/remote_input/raw_touch_gesture_region.h"
#include "desktop/widgets/remote_toolbar/wayland_consent.h"
#include "desktop/pages/remote_image.h"
#include "desktop/pages/session_layers.h"
#include "desktop/widgets/remote_toolbar/remote_toolbar.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/canvas_model.h"
#include "models/ffi_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "models/texture_model.h"

namespace desktop {

// The pending re-centre of the pointer lock; its end cancels it.
class PointerLockTimer {
 public:
  // The shot is tied to context_, a member, so destroying this object within the 100 milliseconds
  // drops the call.
  explicit PointerLockTimer(std::function<void()> fn) {
    engine::singleShot(&context_, std::chrono::milliseconds(100), std::move(fn));
  }

 private:
  QObject context_;
};

// Returns a reference to the window's own value, so callers can both read and set it.
std::chrono::milliseconds& privacyModeToggledAt(engine::Engine& window) {
  struct ToggledAt {
    // Starts an hour in the past, so that before the first toggle the value does not look like a
    // recent one.
    std::chrono::milliseconds at = engine::clockNow() - std::chrono::hours(1);
  };
  return window.global<ToggledAt>().at;
}

namespace {

// The remote desktop's own steps at its session's end.
QCoro::Task<> remoteDisposeSteps(engine::Engine& window, std::string id, std::shared_ptr<models::FFI> ffi,
                                 bool closeSession) {
  // The id and session come by value, so both last through the waits although the page that
  // started this is already being destroyed.
  auto alive = engine::guard(window);
  // When the session is kept open, the suppressed keyboard prompt stays suppressed for it. The
  // entry is keyed by the session id written without braces.
  if (closeSession) {
    toolbar::clearWaylandKeyboardPromptSuppressedForConnection(window,
                                                               ffi->sessionId.toString(QUuid::WithoutBraces).toStdString());
  }
  models::PlatformFFI& platform = models::platformFFI(window);
  qInfo().noquote() << "REMOTE PAGE dispose session" << ffi->sessionId.toString(QUuid::WithoutBraces) << QString::fromStdString(id);
  co_await alive(platform.ffiBind().hostStopSystemKeyPropagate(true));
  co_await alive(ffi->textureModel->onRemotePageDispose(closeSession));
}

}  // namespace

// The base class is initialised before args_, so it reads the id and toolbar state before args is
// moved from.
RemotePage::RemotePage(engine::Engine& window, RemotePageArgs args, std::weak_ptr<common::DesktopTabController> tabController)
    : PictureSessionPage(window, args.id, args.toolbarState, std::move(tabController)), args_(std::move(args)) {
  setObjectName("remotePage");
  // These four point to values shared per peer within the window; the page does not own them.
  zoomCursor_ = &shared_state::PeerBoolOption::find(window_, id_, "zoom-cursor");
  showRemoteCursor_ = &shared_state::ShowRemoteCursorState.find(window_, id_);
  keyboardEnabled_ = &shared_state::KeyboardEnabledState.find(window_, id_);
  remoteCursorMoved_ = &shared_state::RemoteCursorMovedState.find(window_, id_);
  createSession(args_.place.sessionId, [](models::FFI& session) { session.canvasModel->activateLocalCursor(); });
  ffi_->canvasModel->initializeEdgeScrollFallback(this);
  models::StartOptions options;
  applyConnectArgs(args_.connect, options);
  applyDisplayArgs(args_.place, options);
  options.switchUuid = args_.switchUuid;
  startSession(options);
  // The callback captures this page but sits in the input model, which can outlive the page; the
  // destructor therefore clears it.
  ffi_->inputModel->onRelativeMouseModeDisabled = [this] { cancelPointerLockCenterDebounceTimer(); };
  watches_.push_back(ffi_->ffiModel->pi->infoReceived.listen([this] {
    if (ffi_->ffiModel->pi->infoReceived.get()) engine::spawn(normalizeWaylandKeyboardModeIfNeeded());
  }));
  // The peer's information may already be there when the page starts, in which case the listener
  // above would have no change to report. Running from both places is harmless, because the method
  // ignores repeated calls.
  if (ffi_->ffiModel->pi->infoReceived.get()) engine::spawn(normalizeWaylandKeyboardModeIfNeeded());

  buildBackdrop("remote");
  viewLayers_ = new ViewStyleUpdater(window_, ffi_);
  // The key scope wraps the view layers and is itself placed in the backdrop, so the layers must
  // be made before it and the backdrop before both.
  keyScope_ = new remote_input::RawKeyFocusScope(*ffi_->inputModel, viewLayers_, [](bool focused) {
    qDebug().noquote() << "remote page key scope focus" << focused;
  });
  keyScope_->setParent(backdrop_);
  keyboardNode_ = keyScope_;
  buildPictureLayers("remote");
  // Sets the cursor's first state; the listeners for it are only added further down.
  updateCursorLayer();
  // Lets the quality monitor receive mouse events instead of passing them to what lies beneath.
  qualityMonitor()->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  // Posted and not run directly, because the rebuild deletes the toolbar, whose own code may have
  // set off this notice.
  watches_.push_back(
      ffi_->inputModel->relativeMouseMode->listen([this] { engine::post(this, [this] { rebuildToolbarSlot(); }); }));
  watches_.push_back(showRemoteCursor_->listen([this] { updateCursorLayer(); }));
  watches_.push_back(remoteCursorMoved_->listen([this] { updateCursorLayer(); }));
  buildBodyOnChanges();
}

// The unchecked cast relies on image_ holding the widget that makeImage returns.
ImagePaint* RemotePage::imagePaint() const { return static_cast<ImagePaint*>(image_); }

// Loads the peer's two saved cursor options into the shared flags. Setting them notifies the
// listeners, so the cursor layer and the picture follow without a call from here.
void RemotePage::afterFirstDraw() {
  showConnectingBox();
  models::PlatformFFI& platform = models::platformFFI(window_);
  showRemoteCursor_->set(platform.ffiBind().sessionGetToggleOptionSync(ffi_->sessionId, "show-remote-cursor"));
  zoomCursor_->set(platform.ffiBind().sessionGetToggleOptionSync(ffi_->sessionId, "zoom-cursor"));
  reportSelected();
}

// The timer and the callback both refer to this page and must go before it does. The session is
// then passed by value to the spawned teardown, which is left out when the window itself is gone.
RemotePage::~RemotePage() {
  releaseLayers();
  pointerLockTimer_.reset();
  ffi_->inputModel->onRelativeMouseModeDisabled = nullptr;
  if (windowAlive_) engine::spawn(disposePictureSession(window_, id_, ffi_, wakelockKey_, remoteDisposeSteps));
}

QWidget* RemotePage::makeImage() {
  // The picture's content is wrapped in the pointer region by this builder, so entering and
  // leaving are reported for the image and not for the whole page.
  return new ImagePaint(ffi_, *zoomCursor_, cursorOverImage_, *keyboardEnabled_, *remoteCursorMoved_,
                        [this](QWidget* child) { return pointerRegion(child, true); });
}

void RemotePage::updateCursorLayer() {
  // All three must hold. A cursor already embedded in the frame would otherwise be seen twice.
  const bool wanted = !ffi_->canvasModel->cursorEmbedded() && showRemoteCursor_->get() && remoteCursorMoved_->get();
  if (!wanted) {
    delete cursor_;
    cursor_ = nullptr;
    return;
  }
  // An existing layer is kept, so repeated notices neither recreate it nor change the stacking.
  if (cursor_) return;
  cursor_ = new widgets::CursorPaint(ffi_, *zoomCursor_, viewLayers_);
  fillWith(viewLayers_, cursor_);
  if (image_) cursor_->stackUnder(nullptr);
  // The order of the raises sets the stack: the cursor goes above the picture, and the corner
  // widget, if there is one, above the cursor.
  cursor_->raise();
  if (QWidget* corner = viewLayers_->corner) corner->raise();
  cursor_->show();
}

// Without callbacks the child gets a plain mouse region that can only move the keyboard focus.
// With them it also reports entering and leaving, and a touch region is wrapped around the mouse
// region.
QWidget* RemotePage::pointerRegion(QWidget* child, bool withCallbacks) {
  models::InputModel& input = *ffi_->inputModel;
  auto focus = [this] { focusKeyboardNode(); };
  if (!withCallbacks) return new remote_input::RawPointerMouseRegion(input, child, std::nullopt, nullptr, nullptr, focus);
  auto pointerRegion = new remote_input::RawPointerMouseRegion(
      input, child, std::nullopt, [this] { enterView(); }, [this](QPointF p) { leaveView(p); }, focus);
  auto touchRegion = new remote_input::RawTouchGestureDetectorRegion(pointerRegion, ffi_, false);
  touchRegion->setPointerDownCallback(focus);
  return touchRegion;
}

QWidget* RemotePage::toolbarSlotContent() {
  // A null result means the slot stays empty while relative mouse mode is on.
  if (ffi_->inputModel->isRelativeMouseMode()) return nullptr;
  return toolbarLayerOfPage();
}

void RemotePage::rebuildToolbarSlot() {
  // Returns when the slot already matches the mode. A toolbar with the mode off compares false
  // with false and stays; once the mode is on, false meets true and the toolbar is removed.
  if ((toolbarSlot_ == nullptr) == ffi_->inputModel->isRelativeMouseMode()) return;
  delete toolbarSlot_;
  toolbarSlot_ = toolbarSlotContent();
  if (!toolbarSlot_) return;
  toolbarSlot_->setParent(bodyLayers_);
  fillWith(bodyLayers_, toolbarSlot_);
  // A newly added child lands on top of its siblings, so it has to be put back under the upper
  // slot.
  if (upperSlot_) toolbarSlot_->stackUnder(upperSlot_);
  toolbarSlot_->show();
}

// Paired with leaveView: edge scrolling is armed while the pointer is over the picture and
// disabled once it has left.
void RemotePage::enterView() {
  ffi_->canvasModel->rearmEdgeScroll();
  enterImage();
}

void RemotePage::leaveView(QPointF position) {
  ffi_->canvasModel->disableEdgeScroll();
  leaveImage(position);
}

void RemotePage::onWindowBlur() {
  PictureSessionPage::onWindowBlur();
  if (ffi_->inputModel->isRelativeMouseMode()) ffi_->inputModel->onWindowBlur();
}

// In relative mouse mode the key scope takes the focus back before the input model is told, so
// keys go to the session again.
void RemotePage::onWindowFocus() {
  PictureSessionPage::onWindowFocus();
  if (!ffi_->inputModel->isRelativeMouseMode()) return;
  keyScope_->setFocus();
  ffi_->inputModel->onWindowFocus();
}

void RemotePage::onWindowMinimize() {
  PictureSessionPage::onWindowMinimize();
  // For the input model, minimizing counts as losing the focus.
  if (ffi_->inputModel->isRelativeMouseMode()) ffi_->inputModel->onWindowBlur();
}

void RemotePage::onWindowMaximize() {
  PictureSessionPage::onWindowMaximize();
  updatePointerLockCenterIfNeeded();
}

void RemotePage::onWindowRestore() {
  PictureSessionPage::onWindowRestore();
  updatePointerLockCenterIfNeeded();
}

// Waits before re-centring, so the window has time to take its new size. A further event replaces
// the timer, which cancels the pending call and starts the 100 milliseconds again, so a quick run
// of changes gives one re-centre.
void RemotePage::updatePointerLockCenterIfNeeded() {
  if (!ffi_->inputModel->isRelativeMouseMode()) return;
  pointerLockTimer_ = std::make_unique<PointerLockTimer>([this] {
    // Checked again because the mode may have ended during the wait.
    if (!ffi_->inputModel->isRelativeMouseMode()) return;
    ffi_->inputModel->updatePointerLockCenter();
  });
}

void RemotePage::cancelPointerLockCenterDebounceTimer() { pointerLockTimer_.reset(); }

// Switches a Wayland peer on Linux to the "map" keyboard mode where the session supports it. One
// flag marks the work as done for good, the other that a run is under way, so a second notice
// during a wait starts nothing.
QCoro::Task<> RemotePage::normalizeWaylandKeyboardModeIfNeeded() {
  if (waylandNormalized_ || waylandNormalizing_) co_return;
  waylandNormalizing_ = true;
  auto alive = engine::guard(this, window_);
  // A reference of its own keeps the session alive across the waits below.
  std::shared_ptr<models::FFI> session = ffi_;
  try {
    const models::PeerInfo& pi = *session->ffiModel->pi;
    models::PlatformFFI& platform = models::platformFFI(session->window());
    const QUuid id = session->sessionId;
    const std::string map = "map";
    // If a condition fails, the done flag stays false, so a later notice of peer information tries
    // again.
    if (pi.platform == "Linux" && pi.isWayland() && platform.ffiBind().sessionIsKeyboardModeSupported(id, map)) {
      const std::optional<std::string> mode = co_await alive(platform.ffiBind().sessionGetKeyboardMode(id));
      if (mode == map) {
        waylandNormalized_ = true;
      } else {
        co_await alive(platform.ffiBind().sessionSetKeyboardMode(id, map));
        // The input model has to take up the new mode before the work counts as done.
        co_await alive(session->inputModel->updateKeyboardMode());
        waylandNormalized_ = true;
      }
    }
  } catch (const std::exception& error) {
    // A failure is only logged and the done flag stays unset, so the next notice makes a new
    // attempt.
    qWarning().noquote() << "Failed to normalize Wayland keyboard mode:" << error.what();
  }
  // Placed after the try block so that a caught error also clears it; left set, it would block
  // later attempts.
  waylandNormalizing_ = false;
}

}  // namespace desktop
