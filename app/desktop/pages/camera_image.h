#pragma once
// CameraImagePaint: the peer's camera picture in a camera page. The frame painted at the canvas's offset
// and scale, or one texture per shown display; an overflowing picture gets cross scroll bars (12 px) with
// centring blanks. It draws no cursor.
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "common/widgets/image_painter.h"
#include "engine/reactive.h"

namespace models {
class FFI;
}

namespace desktop {

class ImageScrollArea;
class TextureView;

class CameraImagePaint : public QWidget {
 public:
  using ListenerBuilder = std::function<QWidget*(QWidget* child)>;
  CameraImagePaint(std::shared_ptr<models::FFI> ffi, engine::Observable<bool>& cursorOverImage,
                   ListenerBuilder listenerBuilder, QWidget* parent = nullptr);

  enum class Layout { empty, atOffset, scrollBars };
  Layout layout() const { return layout_; }
  bool textureMode() const { return textureMode_; }
  // The painter in painter mode (null in texture mode or when empty).
  widgets::PainterView* painterView() const { return painter_; }
  QWidget* content() const { return content_; }
  ImageScrollArea* scrollArea() const { return scroll_; }
  // The centring blanks of the cross scroll layout.
  QPoint blank() const { return blank_; }
  const std::vector<TextureView*>& textureViews() const { return textures_; }
  // Lays the view out again from the models; runs on their notices.
  void rebuild();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void setLayout(Layout layout, bool texture);
  void placeTextures(double offsetX, double offsetY);

  std::weak_ptr<models::FFI> ffi_;
  engine::Observable<bool>& cursorOverImage_;
  ListenerBuilder listenerBuilder_;
  Layout layout_ = Layout::empty;
  bool textureMode_ = false;
  QWidget* content_ = nullptr;  // the listener's region around the picture
  widgets::PainterView* painter_ = nullptr;
  QWidget* textureBox_ = nullptr;
  std::vector<TextureView*> textures_;
  ImageScrollArea* scroll_ = nullptr;
  QWidget* scrolled_ = nullptr;
  QPoint blank_;
  std::vector<engine::Subscription> watches_;
  std::vector<engine::Subscription> textureWatches_;
};

}  // namespace desktop
