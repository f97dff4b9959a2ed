#pragma once
// The views over a session page: the overlay that hosts its dialogs and can block presses on the page
// beneath, the quality figures box and the painter of the peer's cursor.
#include <QLabel>
#include <QWidget>
#include <functional>
#include <memory>

#include "common/overlay_host.h"
#include "common/widgets/image_painter.h"
#include "engine/reactive.h"

namespace models {
class FFI;
class QualityMonitorModel;
}  // namespace models

namespace widgets {

class BlockableOverlayState : public common::OverlayKeyState, public std::enable_shared_from_this<BlockableOverlayState> {
 public:
  explicit BlockableOverlayState(engine::Engine& window) : common::OverlayKeyState(window) {}
  const std::shared_ptr<engine::Observable<bool>> middleBlocked = std::make_shared<engine::Observable<bool>>(false);
  std::function<void()> onBlockedLayerTap;

  // The session's dialogs and chat window go onto this overlay; a press on the blocked page unblocks it.
  // The state must be held by a shared pointer.
  void applyFfi(models::FFI& session);
  void setMiddleBlocked(bool blocked) {
    if (middleBlocked->get() != blocked) middleBlocked->set(blocked);
  }
  [[nodiscard]] engine::Subscription addMiddleBlockedListener(std::function<void(bool)> listener);
};

// The child, above it the blocking layer, above both the entries inserted through the state's key. With
// passThrough, presses reach what lies below while no entry is shown and nothing is blocked.
class BlockableOverlay : public QWidget {
 public:
  BlockableOverlay(QWidget* child, std::shared_ptr<BlockableOverlayState> state, bool passThrough = false,
                   QWidget* parent = nullptr);
  common::OverlayHost* host() const { return host_; }
  QWidget* blockingLayer() const { return blocking_; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updatePassThrough();

  QWidget* child_;
  std::shared_ptr<BlockableOverlayState> state_;
  bool passThrough_;
  common::OverlayHost* host_;
  QWidget* blocking_;
  engine::Subscription blockedWatch_;
};

// The session's quality figures, at most 200 wide; nothing while the model's show flag is off.
class QualityMonitor : public QWidget {
 public:
  explicit QualityMonitor(models::QualityMonitorModel& model, QWidget* parent = nullptr);
  // The six value labels, in row order.
  QLabel* value(int row) const { return values_[row]; }

 private:
  void rebuild();

  models::QualityMonitorModel& model_;
  QLabel* values_[6] = {};
  engine::Subscription watch_;
};

// The peer's cursor over the image; presses go through it.
class CursorPaint : public QWidget {
 public:
  CursorPaint(std::shared_ptr<models::FFI> session, engine::Observable<bool>& zoomCursor,
              QWidget* parent = nullptr);
  // Where and at which scale the cursor is drawn now; none when nothing is drawn.
  std::optional<ImagePainter> painter() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::weak_ptr<models::FFI> session_;
  engine::Observable<bool>& zoomCursor_;
  std::vector<engine::Subscription> watches_;
};

}  // namespace widgets
