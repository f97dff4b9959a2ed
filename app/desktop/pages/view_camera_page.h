#pragma once
// ViewCameraPage: one camera session in a tab of a camera window. It owns the session object while it lives,
// shows the peer's camera picture on black with the quality monitor and the toolbar's slot over it, hosts
// the session's dialogs, and tears the session down when the tab goes (leaving it open after a hand-over).
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/pages/session_page_args.h"
#include "desktop/pages/session_tab_page.h"
#include "desktop/widgets/tabbar_widget.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive.h"
#include "utils/window_events.h"

namespace engine {
class Engine;
}
namespace widgets {
class BlockableOverlay;
class BlockableOverlayState;
class QualityMonitor;
}  // namespace widgets

namespace desktop {

class CameraImagePaint;
class LayerStack;
class ToolbarState;

struct ViewCameraPageArgs {
  std::string id;
  ConnectArgs connect;
  DisplayArgs place;
  std::shared_ptr<ToolbarState> toolbarState;
};

class ViewCameraPage : public QWidget, public DisplaySessionPage, public SessionTabPage, public utils::WindowListener {
 public:
  ViewCameraPage(engine::Engine& window, ViewCameraPageArgs args, std::weak_ptr<DesktopTabController> tabController);
  ~ViewCameraPage() override;

  const std::string& id() const { return args_.id; }
  std::shared_ptr<models::FFI> ffi() const override { return ffi_; }
  QUuid sessionId() const;
  const std::shared_ptr<ToolbarState>& toolbarState() const { return args_.toolbarState; }
  bool isCameraPage() const override { return true; }
  int currentDisplay() const override;

  // The layer in use: the body before the first picture, the blockable overlay after it.
  QWidget* content() const { return content_; }
  widgets::BlockableOverlay* blockableOverlay() const;
  QWidget* lowerOverlaySlot() const { return lowerSlot_; }
  QWidget* upperOverlaySlot() const { return upperSlot_; }
  QWidget* toolbarSlot() const { return toolbarSlot_; }
  CameraImagePaint* imagePaint() const { return image_; }
  widgets::QualityMonitor* qualityMonitor() const { return quality_; }
  QWidget* focusNode() const { return focusNode_; }
  engine::Observable<bool>& cursorOverImage() { return cursorOverImage_; }
  // The toolbar's image listener (key, callback); a failing listener never disturbs the pointer handling.
  void registerImageListener(int64_t key, std::function<void(bool)> listener);
  void unregisterImageListener(int64_t key);
  // The back action: refused; the user is asked whether to end the connection instead.
  bool requestBack();

  void enterView();
  void leaveView(QPointF position);
  void onWindowFocus() override;
  void onWindowBlur() override;
  void onWindowMinimize() override;
  void onWindowMaximize() override;
  void onWindowRestore() override;
  void onWindowEnterFullScreen() override;
  void onWindowLeaveFullScreen() override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void initState();
  void afterFirstDraw();
  void buildCameraArea();
  void showPicture();
  void buildBody();
  QWidget* pointerWrapper(QWidget* child, bool withSteps);
  void focusPage();
  QWidget* emptyOverlay();
  QWidget* mobileActionsSlot();
  void callImageListener(bool over);

  engine::Engine& window_;
  engine::LifetimeGuard windowAlive_ = engine::guard(window_);
  bool bodyRebuildQueued_ = false;
  ViewCameraPageArgs args_;
  std::weak_ptr<DesktopTabController> tabController_;
  std::shared_ptr<models::FFI> ffi_;
  engine::Observable<bool> cursorOverImage_{false};
  std::string wakelockKey_;
  std::shared_ptr<widgets::BlockableOverlayState> overlayState_;
  std::optional<std::pair<int64_t, std::function<void(bool)>>> imageListener_;
  bool firstDrawn_ = false;

  LayerStack* bodyLayers_ = nullptr;
  QWidget* backdrop_ = nullptr;
  QWidget* focusNode_ = nullptr;
  LayerStack* viewLayers_ = nullptr;
  QWidget* filler_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* lowerSlot_ = nullptr;
  QWidget* toolbarSlot_ = nullptr;
  QWidget* upperSlot_ = nullptr;
  CameraImagePaint* image_ = nullptr;
  widgets::QualityMonitor* quality_ = nullptr;
  std::vector<engine::Subscription> watches_;
  engine::Subscription mobileActionsWatch_;
};

}  // namespace desktop
