#pragma once
// The floating bar with the back, home, recent-apps and hide buttons, shown over the page of an Android peer.
#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "common/widgets/overlay/draggable.h"
#include "engine/reactive.h"

namespace models {
class FFI;
}

namespace widgets {

struct MobileActionCallbacks {
  std::function<void()> onBackPressed;
  std::function<void()> onHomePressed;
  std::function<void()> onRecentPressed;
  std::function<void()> onHidePressed;
};

class DraggableMobileActions : public Draggable {
 public:
  static constexpr double kWidth = 200;
  static constexpr double kHeight = 45;
  DraggableMobileActions(double scale, DraggableKeyPosition& position, MobileActionCallbacks callbacks,
                         QWidget* parent = nullptr);
  double scale() const { return scale_; }
  // Back, home, recent apps, hide.
  QToolButton* button(int index) const { return buttons_[index]; }

 private:
  QWidget* build(QWidget* parent, DragHandler onPanUpdate);

  double scale_;
  MobileActionCallbacks callbacks_;
  std::array<QToolButton*, 4> buttons_{};
};

// The entry of the lower overlay slot: the bar, drawn at twice the canvas scale (at least 0.85), placed centred
// 125 x scale above the bottom the first time, rebuilt whenever the session's canvas changes.
class MobileActionsOverlayEntry : public QWidget {
 public:
  MobileActionsOverlayEntry(std::function<void()> onHide, std::shared_ptr<models::FFI> session,
                            QWidget* parent = nullptr);
  DraggableMobileActions* bar() const { return bar_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();

  std::function<void()> onHide_;
  std::weak_ptr<models::FFI> session_;
  DraggableMobileActions* bar_ = nullptr;
  engine::Subscription canvasWatch_;
};

}  // namespace widgets

namespace common {

widgets::MobileActionsOverlayEntry* makeMobileActionsOverlayEntry(std::function<void()> onHide,
                                                                  std::shared_ptr<models::FFI> session);

}  // namespace common
