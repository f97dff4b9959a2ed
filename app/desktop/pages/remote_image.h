#pragma once
// ImagePaint: the remote desktop in the remote page. The frame painted at the canvas's offset and scale,
// or one texture per display; scroll views with 12-pixel bars when the image overflows in the scroll-bar
// and edge styles; the local pointer chosen over it.
#include <QScrollArea>

#include "desktop/pages/picture_layout.h"
#include "utils/custom_cursor.h"

namespace desktop {

class ImagePaint : public QWidget {
 public:
  using ListenerBuilder = PictureLayout::ListenerBuilder;
  ImagePaint(std::shared_ptr<models::FFI> ffi, engine::Observable<bool>& zoomCursor,
             engine::Observable<bool>& cursorOverImage, engine::Observable<bool>& keyboardEnabled,
             engine::Observable<bool>& remoteCursorMoved, ListenerBuilder listenerBuilder, QWidget* parent = nullptr);
  ~ImagePaint() override;

  using Layout = PictureLayout::Kind;
  Layout layout() const { return picture_.kind(); }
  bool texturePath() const { return picture_.texture(); }
  // The painter of the image path (null on the texture path or when empty).
  widgets::PainterView* painterView() const { return picture_.painter(); }
  QScrollArea* scrollArea() const;
  // The centring offsets of the cross scroll layout.
  QPoint spacer() const { return spacer_; }
  const std::vector<TextureView*>& textureViews() const { return picture_.textureViews(); }
  const custom_cursor::LocalCursor& localCursor() const { return cursor_; }
  // Lays the view out again from the models; runs on their notices.
  void rebuild();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void updateCursor();

  std::weak_ptr<models::FFI> ffi_;
  engine::Observable<bool>& zoomCursor_;
  engine::Observable<bool>& cursorOverImage_;
  engine::Observable<bool>& keyboardEnabled_;
  engine::Observable<bool>& remoteCursorMoved_;
  PictureLayout picture_;
  QPoint spacer_;
  custom_cursor::LocalCursor cursor_;
  std::vector<engine::Subscription> watches_;
};

}  // namespace desktop
