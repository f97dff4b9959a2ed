#pragma once
// PictureSessionPage: what the remote-desktop page and the camera page share. It owns the session object
// while it lives and starts it, stacks the black backdrop with the view layers (the picture, or a filler
// before the peer's information, and the quality monitor's corner) under the three slots (the lower overlay,
// the toolbar, the upper overlay), builds that body again once per burst of changes, holds the toolbar's
// image listener, follows its window's events while it lives, shows the loading box once drawn and ends the
// session after the page has gone.
#include <QUuid>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/desktop_tab_controller.h"
#include "common/session_tab_page.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive.h"
#include "utils/window_events.h"

namespace engine {
class Engine;
}
namespace models {
class FFI;
struct StartOptions;
}  // namespace models
namespace widgets {
class BlockableOverlay;
class BlockableOverlayState;
class QualityMonitor;
}  // namespace widgets

namespace desktop {

class LayerStack;
class ToolbarState;

// The peers whose core session stays open when their page goes (their tab moved to another window).
std::map<std::string, bool>& closeSessionOnDispose(engine::Engine& window);

// The steps of one kind of page at its session's end, before the shared ones.
using DisposeSteps = QCoro::Task<> (*)(engine::Engine& window, std::string id, std::shared_ptr<models::FFI> ffi,
                                       bool closeSession);

// The end of a page's session after the page has gone, everything held by value: the peer's entry of
// closeSessionOnDispose is taken (true when there is none), the kind's own steps run, then the shared ones.
// A window that goes first takes its sessions with it, so the end stops there.
QCoro::Task<> disposePictureSession(engine::Engine& window, std::string id, std::shared_ptr<models::FFI> ffi,
                                    std::string wakelockKey, DisposeSteps kindSteps);

class PictureSessionPage : public QWidget,
                           public common::DisplaySessionPage,
                           public common::SessionTabPage,
                           public utils::WindowListener {
 public:
  ~PictureSessionPage() override;

  const std::string& id() const { return id_; }
  std::shared_ptr<models::FFI> ffi() const override { return ffi_; }
  QUuid sessionId() const;
  const std::shared_ptr<ToolbarState>& toolbarState() const { return toolbarState_; }
  int currentDisplay() const override;

  // The layer in use: the body before the first picture, the blockable overlay after it.
  QWidget* content() const { return content_; }
  widgets::BlockableOverlay* blockableOverlay() const;
  // The empty overlays of the slots over and under the toolbar (null when not shown).
  QWidget* lowerOverlaySlot() const { return lowerSlot_; }
  QWidget* upperOverlaySlot() const { return upperSlot_; }
  QWidget* toolbarSlot() const { return toolbarSlot_; }  // null while the page shows no toolbar
  widgets::QualityMonitor* qualityMonitor() const { return quality_; }
  std::shared_ptr<widgets::BlockableOverlayState> overlayState() const { return overlayState_; }
  engine::Observable<bool>& cursorOverImage() { return cursorOverImage_; }
  // The toolbar's image listener: one at a time, the last one wins; it is dropped only by its own key.
  void registerImageHover(int64_t key, std::function<void(bool)> callback);
  void unregisterImageHover(int64_t key);

  void onWindowFocus() override;
  void onWindowBlur() override;
  void onWindowMinimize() override;
  void onWindowMaximize() override;
  void onWindowRestore() override;
  void onWindowEnterFullScreen() override;
  void onWindowLeaveFullScreen() override;

 protected:
  PictureSessionPage(engine::Engine& window, std::string id, std::shared_ptr<ToolbarState> toolbarState,
                     std::weak_ptr<common::DesktopTabController> tabController);

  // The session object, registered under the peer id; onFirstImage runs first at the first picture.
  void createSession(std::optional<QUuid> sessionId, std::function<void(models::FFI&)> onFirstImage);
  // Starts the session, keeps the machine awake and loads what the session's layers show.
  void startSession(const models::StartOptions& options);
  // The black backdrop (named "<kind>Backdrop") on the body's layers.
  void buildBackdrop(const std::string& kind);
  // The picture (or the filler "<kind>Filler" before the peer's information) on the view layers, and the
  // quality monitor's corner over it; the view layers are set by then.
  void buildPictureLayers(const std::string& kind);
  // The body now, and again once per burst of changes of the peer's information and the first-picture wait.
  void buildBodyOnChanges();
  // The session toolbar on its layer, handing the toolbar's image listener to this page.
  QWidget* toolbarLayerOfPage();
  // Drops the toolbar (which unregisters its image listener here) and the watches; first in a page's end.
  void releaseLayers();
  // The pointer entering and leaving the picture.
  void enterImage();
  void leaveImage(QPointF position);
  void focusKeyboardNode();
  // The loading box while the first picture is awaited, its cancel closing the connection.
  void showConnectingBox();
  void reportSelected();

  // The picture widget, its input regions made by pointerRegion(child, true).
  virtual QWidget* makeImage() = 0;
  // child inside the page's pointer (and touch) regions; withCallbacks: entering and leaving reach the page.
  virtual QWidget* pointerRegion(QWidget* child, bool withCallbacks) = 0;
  // The toolbar's slot content, null for none.
  virtual QWidget* toolbarSlotContent() = 0;
  virtual void afterFirstDraw() = 0;

  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

  engine::Engine& window_;
  // Null once the window has gone before its page (a page deleted later than its window).
  engine::LifetimeGuard windowAlive_ = engine::guard(window_);
  std::string id_;
  std::shared_ptr<ToolbarState> toolbarState_;
  std::weak_ptr<common::DesktopTabController> tabController_;
  std::shared_ptr<models::FFI> ffi_;
  engine::Observable<bool> cursorOverImage_{false};
  std::string wakelockKey_;
  std::shared_ptr<widgets::BlockableOverlayState> overlayState_;

  LayerStack* bodyLayers_ = nullptr;  // the backdrop with the view layers and the three slots
  LayerStack* backdrop_ = nullptr;
  LayerStack* viewLayers_ = nullptr;  // the picture, the quality monitor (and the remote cursor)
  QWidget* keyboardNode_ = nullptr;   // the widget that takes the keyboard for the session
  QWidget* image_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* lowerSlot_ = nullptr;
  QWidget* toolbarSlot_ = nullptr;
  QWidget* upperSlot_ = nullptr;
  std::vector<engine::Subscription> watches_;

 private:
  void showPicture(const std::string& kind);
  void buildBody();
  QWidget* emptyOverlay();
  // The mobile actions bar of an Android peer, shown while the dialog manager's visibility is on.
  QWidget* mobileActionsSlot();
  void callImageHover(bool over);

  bool bodyRebuildQueued_ = false;
  bool firstDrawn_ = false;
  QWidget* filler_ = nullptr;
  widgets::QualityMonitor* quality_ = nullptr;
  std::optional<std::pair<int64_t, std::function<void(bool)>>> imageHover_;
  engine::Subscription mobileActionsWatch_;
};

}  // namespace desktop
