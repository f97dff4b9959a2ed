#pragma once
// RemoteToolbar: the floating toolbar of a remote-desktop or camera session page. It fills the page but takes
// the pointer only over the bar, its handle and, while dragging, the preview; it docks to an edge of the
// page at a fraction along it, collapses to its handle by itself 5 s after the pointer entered the image
// (unless pinned), and shows nothing until the tab's toolbar state and its docking are settled.
#include <QPointF>
#include <QPointer>
#include <QRegion>
#include <QSizeF>
#include <QUuid>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/widgets/setting_widgets/debouncer.h"
#include "desktop/widgets/remote_toolbar/docking.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}
namespace models {
class FFI;
}
namespace desktop {
class ToolbarState;
}

namespace remote_toolbar {

class DragHandle;

using HoverCallback = std::function<void(bool)>;
using RegisterImageHover = std::function<void(int64_t key, HoverCallback callback)>;
using UnregisterImageHover = std::function<void(int64_t key)>;

class RemoteToolbar : public QWidget {
 public:
  // rebuild: the page's own rebuild, accepted and not used (the page makes a new toolbar when it rebuilds).
  RemoteToolbar(engine::Engine& window, std::string id, std::shared_ptr<models::FFI> ffi,
                std::shared_ptr<desktop::ToolbarState> state, RegisterImageHover registerImageHover,
                UnregisterImageHover unregisterImageHover, std::function<void()> rebuild = {});
  ~RemoteToolbar() override;

  engine::Engine& window() const { return window_; }
  const std::string& id() const { return id_; }
  const std::shared_ptr<models::FFI>& ffi() const { return ffi_; }
  const std::shared_ptr<desktop::ToolbarState>& state() const { return state_; }
  QUuid sessionId() const;

  ToolbarEdge edge() const { return edge_; }
  double fraction() const { return fraction_; }
  bool multiEdgeDock() const { return multiEdgeDock_; }
  bool dockingReady() const { return dockingReady_; }
  bool dragging() const { return dragging_; }
  std::optional<ToolbarEdge> previewEdge() const { return previewEdge_; }
  std::optional<double> previewFraction() const { return previewFraction_; }
  std::optional<QSizeF> measuredSize() const { return measuredSize_; }
  // The bar with its handle, or the handle alone; null while nothing shows.
  QWidget* root() const { return root_; }
  QWidget* bar() const { return bar_; }
  // The view the bar scrolls in along its edge, or null while collapsed.
  QWidget* barScroll() const { return barScroll_; }
  DragHandle* handle() const { return handle_; }
  QWidget* preview() const { return preview_; }
  // Called with the region that takes the pointer whenever it changes.
  void setPointerRegionListener(std::function<void(const QRegion&)> listener);

  // Restarts the 5 s wait before collapsing; answers the debouncer's new value.
  int triggerAutoHide();
  void setFullscreen(bool on);

  // The drag of the handle's grip, in this widget's coordinates.
  void pointerDownOnGrip(QPointF position);
  void startDrag();
  void updatePreview(QPointF position);
  void commitPreview();

  QCoro::Task<> syncDockingOptions(bool force);

 protected:
  void resizeEvent(QResizeEvent*) override;
  // The root's layout asks for a new size: it is placed again and the pointer region follows.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildRoot();
  void scheduleBuild();
  void placeRoot();
  void updatePointerRegion();
  void measure();
  void debouncerHideProc();
  void deferDockingOptionsSync();
  void syncDockingOptionsAfterDragIfNeeded();
  void applyDocking(ToolbarEdge edge, double fraction, bool multiEdge);
  QWidget* buildBar();
  void ensureDragGrabOffset(QPointF position);
  void loadDragBounds();
  void writeSessionOption(const std::string& key, const std::string& value);

  engine::Engine& window_;
  // False once the window has gone before its toolbar (a page deleted later than its window).
  engine::LifetimeGuard windowAlive_;
  std::string id_;
  std::shared_ptr<models::FFI> ffi_;
  std::shared_ptr<desktop::ToolbarState> state_;
  UnregisterImageHover unregisterImageHover_;
  int64_t hoverKey_;
  setting_widgets::Debouncer<int> debouncerHide_;
  bool pointerOverImage_ = false;

  ToolbarEdge edge_ = ToolbarEdge::top;
  double fraction_ = 0.5;
  bool dragging_ = false;
  std::optional<ToolbarEdge> previewEdge_;
  std::optional<double> previewFraction_;
  std::optional<QSizeF> measuredSize_;
  bool multiEdgeDock_ = false;
  bool dockingReady_ = false;
  bool syncDeferred_ = false;
  int syncGeneration_ = 0;
  int dragEpoch_ = 0;

  // The handle's drag tracking.
  double dragLeft_ = 0.0;
  double dragRight_ = 1.0;
  std::optional<QPointF> pointerDownPosition_;
  std::optional<QPointF> grabOffset_;
  std::optional<double> grabAxisOffset_;
  std::optional<QSizeF> dragStartSize_;

  QWidget* preview_ = nullptr;
  QWidget* root_ = nullptr;
  QWidget* bar_ = nullptr;
  QPointer<QWidget> barScroll_;
  DragHandle* handle_ = nullptr;
  QWidget* dragCopy_ = nullptr;
  QPointF dragCopyGrab_;
  bool buildPending_ = false;
  std::function<void(const QRegion&)> pointerRegionListener_;
  std::vector<engine::Subscription> watches_;
};

}  // namespace remote_toolbar
