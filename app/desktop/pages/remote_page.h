#pragma once
// RemotePage: one remote-desktop session in a tab of a remote window. It owns the session object while it
// lives, stacks the session's layers (the image with its input regions, the peer's cursor, the quality
// monitor, the toolbar, the overlay of its dialogs) and tears the session down when the tab goes.
#include <QUuid>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "desktop/pages/session_page_args.h"
#include "desktop/pages/session_tab_page.h"
#include "desktop/widgets/tabbar_widget.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}
namespace models {
class FFI;
}
namespace remote_input {
class RawKeyFocusScope;
}
namespace widgets {
class BlockableOverlay;
class BlockableOverlayState;
class CursorPaint;
class QualityMonitor;
}  // namespace widgets

namespace desktop {

class ImagePaint;
class ToolbarState;

// The page's launch values.
struct RemotePageArgs {
  std::string id;
  ConnectArgs connect;  // a remote desktop takes no token
  DisplayArgs place;
  std::optional<std::string> switchUuid;
  std::shared_ptr<ToolbarState> toolbarState;
};

// When privacy mode was last toggled from the toolbar; an hour before the window started at first.
std::chrono::milliseconds& privacyModeToggledAt(engine::Engine& window);

// The peers whose core session stays open when their page goes (their tab moved to another window).
std::map<std::string, bool>& closeSessionOnDispose(engine::Engine& window);

class RemotePage : public QWidget, public DisplaySessionPage, public SessionTabPage {
 public:
  RemotePage(engine::Engine& window, RemotePageArgs args, std::weak_ptr<DesktopTabController> tabController);
  ~RemotePage() override;

  const std::string& id() const { return args_.id; }
  std::shared_ptr<models::FFI> ffi() const override { return ffi_; }
  QUuid sessionId() const;
  const std::shared_ptr<ToolbarState>& toolbarState() const { return args_.toolbarState; }
  bool isCameraPage() const override { return false; }
  int currentDisplay() const override;

  // The layer in use: "body" before the first frame, "blockable" after it.
  QWidget* content() const { return content_; }
  widgets::BlockableOverlay* blockableOverlay() const;
  // The empty overlays of the slots over and under the toolbar (null when not shown).
  QWidget* lowerOverlaySlot() const { return lowerSlot_; }
  QWidget* upperOverlaySlot() const { return upperSlot_; }
  QWidget* toolbarSlot() const { return toolbarSlot_; }  // null while relative mouse mode is on
  ImagePaint* imagePaint() const { return image_; }
  widgets::CursorPaint* cursorPaint() const { return cursor_; }
  widgets::QualityMonitor* qualityMonitor() const { return quality_; }
  std::shared_ptr<widgets::BlockableOverlayState> overlayState() const { return overlayState_; }
  engine::Observable<bool>& cursorOverImage() { return cursorOverImage_; }
  // The scope that holds the keyboard focus for the session.
  remote_input::RawKeyFocusScope* keyScope() const { return keyScope_; }

  void enterView();
  void leaveView(QPointF position);
  void onWindowBlur();
  void onWindowFocus();
  void onWindowMinimize();
  void onWindowMaximize();
  void onWindowRestore();
  void onWindowMove() { updatePointerLockCenterIfNeeded(); }
  void onWindowResize() { updatePointerLockCenterIfNeeded(); }
  void onWindowEnterFullScreen();
  // One hover callback of the image at a time, the last one wins; it is dropped only by its own key.
  void registerImageHover(int64_t key, std::function<void(bool)> callback);
  void unregisterImageHover(int64_t key);
  void onWindowLeaveFullScreen();
  bool waylandKeyboardModeNormalized() const { return waylandNormalized_; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void initState();
  void afterFirstDraw();
  void buildBody();
  // The toolbar's slot: nothing while relative mouse mode is on.
  QWidget* toolbarSlotContent();
  void rebuildToolbarSlot();
  void buildViewLayers();
  void updateCursorLayer();
  QWidget* inputRegion(QWidget* child, bool withCallbacks);
  void focusKeyScope();
  QWidget* emptyOverlay();
  // The mobile actions bar of an Android peer, shown while the dialog manager's visibility is on.
  QWidget* mobileActionsSlot();
  void placeLayers();
  void updatePointerLockCenterIfNeeded();
  void cancelPointerLockCenterDebounceTimer();
  QCoro::Task<> normalizeWaylandKeyboardModeIfNeeded();

  engine::Engine& window_;
  // Null once the window has gone before its page (a page deleted later than its window).
  engine::LifetimeGuard windowAlive_ = engine::guard(window_);
  bool bodyRebuildQueued_ = false;
  RemotePageArgs args_;
  std::weak_ptr<DesktopTabController> tabController_;
  std::shared_ptr<models::FFI> ffi_;
  engine::Observable<bool> cursorOverImage_{false};
  engine::Observable<bool>* showRemoteCursor_;
  engine::Observable<bool>* zoomCursor_;
  engine::Observable<bool>* keyboardEnabled_;
  engine::Observable<bool>* remoteCursorMoved_;
  std::string wakelockKey_;
  std::shared_ptr<widgets::BlockableOverlayState> overlayState_;
  std::function<void(bool)> viewHoverListener_;
  std::optional<int64_t> viewHoverKey_;
  std::unique_ptr<class PointerLockTimer> pointerLockTimer_;
  bool waylandNormalized_ = false;
  bool waylandNormalizing_ = false;
  bool firstDrawn_ = false;

  QWidget* bodyLayers_;   // the backdrop with the view layers and the three slots
  QWidget* viewLayers_;   // the image, the cursor and the quality monitor
  QWidget* backdrop_;
  remote_input::RawKeyFocusScope* keyScope_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* lowerSlot_ = nullptr;
  QWidget* toolbarSlot_ = nullptr;
  QWidget* upperSlot_ = nullptr;
  QWidget* filler_ = nullptr;
  ImagePaint* image_ = nullptr;
  widgets::CursorPaint* cursor_ = nullptr;
  widgets::QualityMonitor* quality_ = nullptr;
  std::vector<engine::Subscription> watches_;
  engine::Subscription mobileActionsWatch_;
};

}  // namespace desktop
