#pragma once
// PictureLayout: the widgets that show a session's picture inside a paint widget (its host): nothing, the
// picture filling the host (drawn at the canvas's offset), or the picture inside a scroll view with 12-pixel
// bars. The picture is the frame painted on black or a box of one texture per shown display, wrapped by the
// page's listener region.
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

class PictureLayout {
 public:
  enum class Kind { empty, atOffset, scrollBars };
  using ListenerBuilder = std::function<QWidget*(QWidget* child)>;

  PictureLayout(QWidget* host, std::weak_ptr<models::FFI> ffi, engine::Observable<bool>& cursorOverImage,
                ListenerBuilder listenerBuilder);

  // Builds the widgets anew when the kind or the path (texture or frame) changes.
  void set(Kind kind, bool texture);
  Kind kind() const { return kind_; }
  bool texture() const { return texture_; }
  // Keeps the filling picture or the scroll view on the host's whole area.
  void fit();

  QWidget* content() const { return content_; }  // the listener's region around the picture
  widgets::PainterView* painter() const { return painter_; }  // null on the texture path or when empty
  QWidget* textureBox() const { return textureBox_; }
  ImageScrollArea* scroll() const { return scroll_; }
  QWidget* scrolled() const { return scrolled_; }  // the scroll view's widget
  const std::vector<TextureView*>& textureViews() const { return textures_; }
  // One texture view per current display (none before the shown rectangle is known), placed at the offset
  // by the canvas's scale; with sizeByDisplayScale each size is divided by its display's scale (from 1 up).
  void placeTextures(double offsetX, double offsetY, bool sizeByDisplayScale);

 private:
  QWidget* host_;
  std::weak_ptr<models::FFI> ffi_;
  engine::Observable<bool>& cursorOverImage_;
  ListenerBuilder listenerBuilder_;
  Kind kind_ = Kind::empty;
  bool texture_ = false;
  QWidget* content_ = nullptr;
  widgets::PainterView* painter_ = nullptr;
  QWidget* textureBox_ = nullptr;
  std::vector<TextureView*> textures_;
  ImageScrollArea* scroll_ = nullptr;
  QWidget* scrolled_ = nullptr;
  std::vector<engine::Subscription> textureWatches_;
};

}  // namespace desktop
