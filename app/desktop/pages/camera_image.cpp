/*
 * Lays out a camera picture from the session's canvas and image models, and does so again on each
 * notice from either. rebuild() picks one of three layouts: empty, placed at the canvas's offset,
 * or inside scroll bars. In the last two the picture is drawn by textures or by a painter. The
 * layout is set first, because the widgets used afterwards belong to it.
 */
#include "desktop/pages/camera_image.h"

#include <algorithm>
#include <cmath>

#include "desktop/pages/image_scroll.h"
#include "models/canvas_model.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/model.h"

namespace desktop {

CameraImagePaint::CameraImagePaint(std::shared_ptr<models::FFI> ffi, engine::Observable<bool>& cursorOverImage,
                                   ListenerBuilder listenerBuilder, QWidget* parent)
    : QWidget(parent), ffi_(ffi), picture_(this, ffi, cursorOverImage, std::move(listenerBuilder)) {
  setObjectName("cameraImagePaint");
  watches_.push_back(ffi->imageModel->listen([this] { rebuild(); }));
  watches_.push_back(ffi->canvasModel->listen([this] { rebuild(); }));
  rebuild();
}

// A resize only refits the present layout; a new choice of layout waits for a model's notice.
void CameraImagePaint::resizeEvent(QResizeEvent*) { picture_.fit(); }

void CameraImagePaint::rebuild() {
  // The view does not keep the session alive; once it is gone the last layout stays.
  auto session = ffi_.lock();
  if (!session) return;
  const models::CanvasModel& canvas = *session->canvasModel;
  const double scale = canvas.scale;
  // Display -1 selects textures even when texture rendering is off.
  const bool texture = session->imageModel->useTextureRender || session->ffiModel->pi->currentDisplay == -1;
  if (!canvas.imageOverflow.get() || canvas.scrollStyle == models::ScrollStyle::scrollauto) {
    if (canvas.size.width() <= 0 || canvas.size.height() <= 0) {
      picture_.set(PictureLayout::Kind::empty, texture);
      return;
    }
    picture_.set(PictureLayout::Kind::atOffset, texture);
    if (texture) {
      picture_.textureBox()->resize(canvas.size.toSize());
      picture_.placeTextures(canvas.x, canvas.y, false);
    } else {
      // The painter gets the offset divided by the scale, the textures get it as it is: x 50 at
      // scale 0.5 is passed here as 100.
      picture_.painter()->setPainter(canvas.x / scale, canvas.y / scale, scale);
    }
    return;
  }
  picture_.set(PictureLayout::Kind::scrollBars, texture);
  const double width = canvas.getDisplayWidth() * scale;
  const double height = canvas.getDisplayHeight() * scale;
  const QSize content(static_cast<int>(width), static_cast<int>(height));
  const double viewWidth = canvas.size.width();
  const double viewHeight = canvas.size.height();
  // A blank of half the room left, when the content fits that way (or a size is not a number).
  auto fits = [](double view, double content) { return std::isnan(view) || std::isnan(content) || view >= content; };
  const bool fitsWidth = fits(viewWidth, width);
  const bool fitsHeight = fits(viewHeight, height);
  // A view 1000 wide with content 800 wide gives a blank of 100; content 1200 wide gives 0 and a
  // scroll bar as needed. NaN counts as fitting but gets no blank, since it cannot be converted to
  // int.
  blank_ = QPoint(fitsWidth && !std::isnan(viewWidth - width) ? static_cast<int>((viewWidth - width) / 2) : 0,
                  fitsHeight && !std::isnan(viewHeight - height) ? static_cast<int>((viewHeight - height) / 2) : 0);
  picture_.scroll()->setHorizontalScrollBarPolicy(fitsWidth ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  picture_.scroll()->setVerticalScrollBarPolicy(fitsHeight ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  picture_.scrolled()->resize(blank_.x() + content.width(), blank_.y() + content.height());
  picture_.content()->setGeometry(QRect(blank_, content));
  if (texture) {
    picture_.textureBox()->resize(content);
    picture_.placeTextures(0, 0, false);
  } else {
    picture_.painter()->setPainter(0, 0, scale);
  }
}

}  // namespace desktop
