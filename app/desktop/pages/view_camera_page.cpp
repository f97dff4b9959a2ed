/*
 * Builds the page that shows a peer's camera on top of the shared picture session page. The
 * constructor creates the session, starts it in camera mode and then stacks the widgets: backdrop,
 * camera area, picture layers. Mouse and touch input pass through the regions made by
 * pointerRegion(), which also move the keyboard focus to the camera area. When the page goes, the
 * session's end runs on as a separate task with a camera step of its own.
 */
#include "desktop/pages/view_camera_page.h"

#include <QDebug>
#include <QEvent>

#include "common/widgets/dialog/client_close.h"
#include "common/widgets/remote_input/camera_raw_pointer_mouse_region.h"
#include "common/widgets/remote_input/raw_touch_gesture_region.h"
#include "desktop/pages/camera_image.h"
#include "desktop/pages/session_layers.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/texture_model.h"

namespace desktop {

namespace {

// The camera area: entering it lets the system keys through to the page, leaving it stops them again.
class CameraArea : public QWidget {
 public:
  explicit CameraArea(engine::Engine& window) : window_(window) { setMouseTracking(true); }

 protected:
  void enterEvent(QEnterEvent*) override { stopSystemKeys(false); }
  void leaveEvent(QEvent*) override { stopSystemKeys(true); }
  // There is no layout here: each child widget is stretched over the whole area, so the layers
  // stay stacked on one another.
  void resizeEvent(QResizeEvent*) override {
    for (QObject* object : children()) {
      if (auto* child = qobject_cast<QWidget*>(object)) child->setGeometry(rect());
    }
  }

 private:
  void stopSystemKeys(bool stopped) {
    // A leave event can still arrive while the window is being torn down, and the engine must not
    // be touched then.
    if (windowAlive_) engine::spawn(models::platformFFI(window_).ffiBind().hostStopSystemKeyPropagate(stopped));
  }
  engine::Engine& window_;
  engine::LifetimeGuard windowAlive_ = engine::guard(window_);
};

// The camera's own steps at its session's end.
QCoro::Task<> cameraDisposeSteps(engine::Engine& window, std::string id, std::shared_ptr<models::FFI> ffi,
                                 bool closeSession) {
  auto alive = engine::guard(window);
  qInfo().noquote() << "VIEW CAMERA PAGE dispose session" << ffi->sessionId.toString(QUuid::WithoutBraces)
                    << QString::fromStdString(id);
  // Takes the session by shared pointer and waits through the guard, as the page itself is already
  // gone when this runs.
  co_await alive(ffi->textureModel->onViewCameraPageDispose(closeSession));
}

}  // namespace

// The base class reads args before args_ takes it over by move; bases are initialised first, so
// that order holds.
ViewCameraPage::ViewCameraPage(engine::Engine& window, ViewCameraPageArgs args,
                               std::weak_ptr<common::DesktopTabController> tabController)
    : PictureSessionPage(window, args.id, args.toolbarState, std::move(tabController)), args_(std::move(args)) {
  setObjectName("viewCameraPage");
  createSession(args_.place.sessionId, nullptr);
  models::StartOptions options;
  applyConnectArgs(args_.connect, options);
  applyDisplayArgs(args_.place, options);
  // Set after the shared arguments are applied and before the start, which reads the options.
  options.isViewCamera = true;
  startSession(options);
  buildBackdrop("camera");
  // The area becomes a child of backdrop_, so the backdrop has to exist by now.
  buildCameraArea();
  buildBodyOnChanges();
}

// The cast is unchecked and relies on image_ being the kind of widget makeImage() creates.
CameraImagePaint* ViewCameraPage::imagePaint() const { return static_cast<CameraImagePaint*>(image_); }

void ViewCameraPage::afterFirstDraw() {
  showConnectingBox();
  reportSelected();
}

ViewCameraPage::~ViewCameraPage() {
  releaseLayers();
  // The task is not given this, because it runs on after the page is destroyed.
  if (windowAlive_) engine::spawn(disposePictureSession(window_, id_, ffi_, wakelockKey_, cameraDisposeSteps));
}

void ViewCameraPage::buildCameraArea() {
  auto area = new CameraArea(window_);
  area->setObjectName("cameraArea");
  area->setParent(backdrop_);
  // The area doubles as the keyboard target; StrongFocus lets it take the focus by Tab as well as
  // by click.
  keyboardNode_ = area;
  keyboardNode_->setFocusPolicy(Qt::StrongFocus);
  viewLayers_ = new ViewStyleUpdater(window_, ffi_);
  viewLayers_->setParent(area);
  buildPictureLayers("camera");
}

QWidget* ViewCameraPage::makeImage() {
  return new CameraImagePaint(ffi_, cursorOverImage_, [this](QWidget* child) { return pointerRegion(child, true); });
}

QWidget* ViewCameraPage::pointerRegion(QWidget* child, bool withCallbacks) {
  auto focus = [this] { focusKeyboardNode(); };
  // Left empty without callbacks, so such a region reports no enter or leave to the page but still
  // moves the focus.
  std::function<void()> onEnter;
  std::function<void(QPointF)> onLeave;
  if (withCallbacks) {
    onEnter = [this] { enterView(); };
    onLeave = [this](QPointF position) { leaveView(position); };
  }
  auto pointerRegion = new remote_input::CameraRawPointerMouseRegion(*ffi_->inputModel, child, onEnter, onLeave, focus);
  // The touch region wraps the pointer region, which wraps the child; the outermost widget is
  // returned and stands for all three.
  auto touchRegion = new remote_input::RawTouchGestureDetectorRegion(pointerRegion, ffi_, true);
  touchRegion->setPointerDownCallback(focus);
  return touchRegion;
}

bool ViewCameraPage::requestBack() {
  // Started without waiting for it, so the result is false whatever comes of the close.
  engine::spawn(dialog::clientClose(ffi_->sessionId, ffi_));
  return false;
}

}  // namespace desktop
