#pragma once
// RemotePage: one remote-desktop session in a tab of a remote window: a picture session page whose picture
// takes the keyboard, the pointer and touch for the peer, with the peer's cursor over it, a toolbar that
// leaves while relative mouse mode is on, and the Wayland keyboard mode set to "map" for a Wayland peer.
#include <QPointF>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "desktop/pages/picture_session_page.h"
#include "desktop/pages/session_page_args.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}
namespace remote_input {
class RawKeyFocusScope;
}
namespace widgets {
class CursorPaint;
}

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

class RemotePage : public PictureSessionPage {
 public:
  RemotePage(engine::Engine& window, RemotePageArgs args, std::weak_ptr<common::DesktopTabController> tabController);
  ~RemotePage() override;

  bool isCameraPage() const override { return false; }
  ImagePaint* imagePaint() const;
  widgets::CursorPaint* cursorPaint() const { return cursor_; }
  // The scope that holds the keyboard focus for the session.
  remote_input::RawKeyFocusScope* keyScope() const { return keyScope_; }

  void enterView();
  void leaveView(QPointF position);
  void onWindowBlur() override;
  void onWindowFocus() override;
  void onWindowMinimize() override;
  void onWindowMaximize() override;
  void onWindowRestore() override;
  void onWindowMove() { updatePointerLockCenterIfNeeded(); }
  void onWindowResize() { updatePointerLockCenterIfNeeded(); }
  bool waylandKeyboardModeNormalized() const { return waylandNormalized_; }

 private:
  void afterFirstDraw() override;
  QWidget* makeImage() override;
  QWidget* pointerRegion(QWidget* child, bool withCallbacks) override;
  // Nothing while relative mouse mode is on.
  QWidget* toolbarSlotContent() override;
  void rebuildToolbarSlot();
  void updateCursorLayer();
  void updatePointerLockCenterIfNeeded();
  void cancelPointerLockCenterDebounceTimer();
  QCoro::Task<> normalizeWaylandKeyboardModeIfNeeded();

  RemotePageArgs args_;
  engine::Observable<bool>* showRemoteCursor_;
  engine::Observable<bool>* zoomCursor_;
  engine::Observable<bool>* keyboardEnabled_;
  engine::Observable<bool>* remoteCursorMoved_;
  std::unique_ptr<class PointerLockTimer> pointerLockTimer_;
  bool waylandNormalized_ = false;
  bool waylandNormalizing_ = false;
  remote_input::RawKeyFocusScope* keyScope_ = nullptr;
  widgets::CursorPaint* cursor_ = nullptr;
};

}  // namespace desktop
