#pragma once
// CameraImagePaint: the peer's camera picture in a camera page. The frame painted at the canvas's offset
// and scale, or one texture per shown display; an overflowing picture gets cross scroll bars (12 px) with
// centring blanks. It draws no cursor.
#include "desktop/pages/picture_layout.h"

namespace desktop {

class CameraImagePaint : public QWidget {
 public:
  using ListenerBuilder = PictureLayout::ListenerBuilder;
  CameraImagePaint(std::shared_ptr<models::FFI> ffi, engine::Observable<bool>& cursorOverImage,
                   ListenerBuilder listenerBuilder, QWidget* parent = nullptr);

  using Layout = PictureLayout::Kind;
  Layout layout() const { return picture_.kind(); }
  bool textureMode() const { return picture_.texture(); }
  // The painter in painter mode (null in texture mode or when empty).
  widgets::PainterView* painterView() const { return picture_.painter(); }
  QWidget* content() const { return picture_.content(); }
  ImageScrollArea* scrollArea() const { return picture_.scroll(); }
  // The centring blanks of the cross scroll layout.
  QPoint blank() const { return blank_; }
  const std::vector<TextureView*>& textureViews() const { return picture_.textureViews(); }
  // Lays the view out again from the models; runs on their notices.
  void rebuild();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  std::weak_ptr<models::FFI> ffi_;
  PictureLayout picture_;
  QPoint blank_;
  std::vector<engine::Subscription> watches_;
};

}  // namespace desktop
