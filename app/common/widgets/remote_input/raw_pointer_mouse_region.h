#pragma once
// RawPointerMouseRegion: the pointer region around the remote image. Presses, releases, moves, hovers, the
// wheel and trackpad gestures go to the session's input model; the cursor is the given one, or the views
// below choose it (always so in a view-only session).
#include <QCursor>
#include <optional>

#include "common/widgets/remote_input/pointer_region.h"

namespace models {
class InputModel;
}

namespace remote_input {

class RawPointerMouseRegion : public PointerRegion {
 public:
  RawPointerMouseRegion(models::InputModel& inputModel, QWidget* child, std::optional<QCursor> cursor,
                        std::function<void()> onEnter, std::function<void(QPointF)> onExit,
                        std::function<void()> onPointerDown = nullptr);

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void updateCursor();

  models::InputModel& input_;
  std::optional<QCursor> cursor_;
  double gestureScale_ = 1.0;  // the running scale of a native zoom gesture
};

}  // namespace remote_input
