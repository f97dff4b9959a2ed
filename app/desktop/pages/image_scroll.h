#pragma once
// The scroll view of a session's picture when it overflows: 12-pixel grey bars that show only while needed,
// no wheel scrolling while the pointer is over the picture, and the canvas's scroll controllers bound to its
// bars (every move updates the canvas's scroll percentages).
#include <QScrollArea>
#include <memory>

#include "engine/reactive.h"

namespace models {
class FFI;
}

namespace desktop {

class ImageScrollArea : public QScrollArea {
 public:
  explicit ImageScrollArea(engine::Observable<bool>& cursorOverImage);
  // Binds the session's horizontal and vertical controllers to the bars; unbound again when the area goes.
  void bindScrollControllers(std::weak_ptr<models::FFI> ffi);
  ~ImageScrollArea() override;

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  engine::Observable<bool>& cursorOverImage_;
  std::weak_ptr<models::FFI> ffi_;
};

}  // namespace desktop
