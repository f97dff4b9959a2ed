#include "desktop/pages/camera_image.h"

#include <QPalette>
#include <algorithm>
#include <cmath>

#include "desktop/pages/image_scroll.h"
#include "desktop/pages/texture_view.h"
#include "models/model.h"

namespace desktop {

CameraImagePaint::CameraImagePaint(std::shared_ptr<models::FFI> ffi, engine::Observable<bool>& cursorOverImage,
                                   ListenerBuilder listenerBuilder, QWidget* parent)
    : QWidget(parent), ffi_(ffi), cursorOverImage_(cursorOverImage), listenerBuilder_(std::move(listenerBuilder)) {
  setObjectName("cameraImagePaint");
  watches_.push_back(ffi->imageModel->listen([this] { rebuild(); }));
  watches_.push_back(ffi->canvasModel->listen([this] { rebuild(); }));
  rebuild();
}

void CameraImagePaint::resizeEvent(QResizeEvent*) {
  if (layout_ == Layout::atOffset) content_->setGeometry(rect());
  if (scroll_) scroll_->setGeometry(rect());
}

void CameraImagePaint::setLayout(Layout layout, bool texture) {
  if (layout == layout_ && texture == textureMode_) return;
  delete content_;
  delete scroll_;
  content_ = nullptr;
  scroll_ = nullptr;
  scrolled_ = nullptr;
  painter_ = nullptr;
  textureBox_ = nullptr;
  textures_.clear();
  textureWatches_.clear();
  layout_ = layout;
  textureMode_ = texture;
  if (layout == Layout::empty) return;
  QWidget* picture;
  if (texture) {
    textureBox_ = new QWidget;
    picture = textureBox_;
  } else {
    std::weak_ptr<models::FFI> weak = ffi_;
    painter_ = new widgets::PainterView([weak]() -> const QImage* {
      std::shared_ptr<models::FFI> session = weak.lock();
      if (!session) return nullptr;
      const std::optional<QImage>& frame = session->imageModel->image();
      return frame ? &*frame : nullptr;
    });
    QPalette black = painter_->palette();
    black.setColor(QPalette::Window, Qt::black);
    painter_->setPalette(black);
    picture = painter_;
  }
  content_ = listenerBuilder_ ? listenerBuilder_(picture) : picture;
  if (layout == Layout::atOffset) {
    content_->setParent(this);
    content_->setGeometry(rect());
    content_->show();
    return;
  }
  scroll_ = new ImageScrollArea(cursorOverImage_);
  scroll_->setParent(this);
  scrolled_ = new QWidget;
  content_->setParent(scrolled_);
  scroll_->setWidget(scrolled_);
  scroll_->setGeometry(rect());
  scroll_->show();
  scroll_->bindScrollControllers(ffi_);
}

void CameraImagePaint::rebuild() {
  auto session = ffi_.lock();
  if (!session) return;
  const models::CanvasModel& canvas = *session->canvasModel;
  const double scale = canvas.scale;
  const bool texture = session->imageModel->useTextureRender || session->ffiModel->pi->currentDisplay == -1;
  if (!canvas.imageOverflow.get() || canvas.scrollStyle == models::ScrollStyle::scrollauto) {
    if (canvas.size.width() <= 0 || canvas.size.height() <= 0) {
      setLayout(Layout::empty, texture);
      return;
    }
    setLayout(Layout::atOffset, texture);
    if (texture) {
      textureBox_->resize(canvas.size.toSize());
      placeTextures(canvas.x, canvas.y);
    } else {
      painter_->setPainter(canvas.x / scale, canvas.y / scale, scale);
    }
    return;
  }
  setLayout(Layout::scrollBars, texture);
  const double width = canvas.getDisplayWidth() * scale;
  const double height = canvas.getDisplayHeight() * scale;
  const QSize content(static_cast<int>(width), static_cast<int>(height));
  const double viewWidth = canvas.size.width();
  const double viewHeight = canvas.size.height();
  // A blank of half the room left, when the content fits that way (or a size is not a number).
  auto fits = [](double view, double content) { return std::isnan(view) || std::isnan(content) || view >= content; };
  const bool fitsWidth = fits(viewWidth, width);
  const bool fitsHeight = fits(viewHeight, height);
  blank_ = QPoint(fitsWidth && !std::isnan(viewWidth - width) ? static_cast<int>((viewWidth - width) / 2) : 0,
                  fitsHeight && !std::isnan(viewHeight - height) ? static_cast<int>((viewHeight - height) / 2) : 0);
  scroll_->setHorizontalScrollBarPolicy(fitsWidth ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  scroll_->setVerticalScrollBarPolicy(fitsHeight ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  scrolled_->resize(blank_.x() + content.width(), blank_.y() + content.height());
  content_->setGeometry(QRect(blank_, content));
  if (texture) {
    textureBox_->resize(content);
    placeTextures(0, 0);
  } else {
    painter_->setPainter(0, 0, scale);
  }
}

void CameraImagePaint::placeTextures(double offsetX, double offsetY) {
  auto session = ffi_.lock();
  const std::optional<QRectF> shown = session->ffiModel->_shownRect;
  const models::PeerInfo& pi = *session->ffiModel->pi;
  const std::vector<models::Display> displays = shown ? pi.getCurDisplays() : std::vector<models::Display>{};
  if (textures_.size() != displays.size()) {
    for (TextureView* view : textures_) delete view;
    textures_.clear();
    textureWatches_.clear();
    for (size_t i = 0; i < displays.size(); ++i) {
      const int display = pi.currentDisplay == -1 ? static_cast<int>(i) : pi.currentDisplay;
      models::TextureControl& control = session->textureModel->ensureControl(display);
      auto view = new TextureView(session->window(), textureBox_);
      textures_.push_back(view);
      textureWatches_.push_back(control.textureId.listen([view, &control] { view->setTextureId(control.textureId.get()); }));
      view->setTextureId(control.textureId.get());
      view->show();
    }
  }
  const double scale = session->canvasModel->scale;
  const bool unfiltered = session->canvasModel->viewStyle.style == "original";
  for (size_t i = 0; i < displays.size(); ++i) {
    const models::Display& d = displays[i];
    textures_[i]->setSmooth(!unfiltered);
    textures_[i]->setGeometry(static_cast<int>((d.x - shown->left()) * scale + offsetX),
                              static_cast<int>((d.y - shown->top()) * scale + offsetY),
                              static_cast<int>(d.width * scale), static_cast<int>(d.height * scale));
  }
}

}  // namespace desktop
