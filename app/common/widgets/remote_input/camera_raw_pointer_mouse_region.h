#pragma once
// CameraRawPointerMouseRegion: the pointer region of a camera view. Hovering moves the local view and cursor;
// nothing is sent to the peer.
#include "common/widgets/remote_input/pointer_region.h"

namespace models {
class InputModel;
}

namespace remote_input {

class CameraRawPointerMouseRegion : public PointerRegion {
 public:
  CameraRawPointerMouseRegion(models::InputModel& inputModel, QWidget* child, std::function<void()> onEnter,
                              std::function<void(QPointF)> onExit, std::function<void()> onPointerDown = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  models::InputModel& input_;
};

}  // namespace remote_input
