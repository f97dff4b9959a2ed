#include "desktop/pages/remote_image.h"

#include <QPalette>
#include <QScrollBar>
#include <algorithm>

#include "desktop/pages/image_scroll.h"
#include "desktop/pages/texture_view.h"
#include "engine/ui_tasks.h"
#include "models/cursor_model.h"
#include "models/model.h"

namespace desktop {

namespace {

// Fills its parent's area with one child.
void fill(QWidget* child, QWidget* parent) {
  if (child) child->setGeometry(parent->rect());
}

}  // namespace

ImagePaint::ImagePaint(std::shared_ptr<models::FFI> ffi, engine::Observable<bool>& zoomCursor,
                       engine::Observable<bool>& cursorOverImage, engine::Observable<bool>& keyboardEnabled,
                       engine::Observable<bool>& remoteCursorMoved, ListenerBuilder listenerBuilder, QWidget* parent)
    : QWidget(parent),
      ffi_(ffi),
      zoomCursor_(zoomCursor),
      cursorOverImage_(cursorOverImage),
      keyboardEnabled_(keyboardEnabled),
      remoteCursorMoved_(remoteCursorMoved),
      listenerBuilder_(std::move(listenerBuilder)) {
  setObjectName("imagePaint");
  watches_.push_back(ffi->imageModel->listen([this] { rebuild(); }));
  watches_.push_back(ffi->canvasModel->listen([this] { rebuild(); }));
  auto cursorChanged = [this] { updateCursor(); };
  for (engine::Observable<bool>* flag : {&zoomCursor_, &cursorOverImage_, &keyboardEnabled_, &remoteCursorMoved_}) {
    watches_.push_back(flag->listen(cursorChanged));
  }
  watches_.push_back(ffi->cursorModel->listen(cursorChanged));
  watches_.push_back(ffi->inputModel->relativeMouseMode->listen(cursorChanged));
  rebuild();
}

ImagePaint::~ImagePaint() = default;

void ImagePaint::resizeEvent(QResizeEvent*) {
  if (layout_ == Layout::scrollAuto) fill(content_, this);
  if (scroll_) fill(scroll_, this);
}

void ImagePaint::setLayout(Layout layout, bool texture) {
  if (layout == layout_ && texture == texturePath_) return;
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
  texturePath_ = texture;
  if (layout == Layout::empty) return;
  QWidget* child;
  if (texture) {
    textureBox_ = new QWidget;
    child = textureBox_;
  } else {
    std::weak_ptr<models::FFI> weak = ffi_;
    painter_ = new widgets::PainterView([weak]() -> const QImage* {
      std::shared_ptr<models::FFI> session = weak.lock();
      if (!session) return nullptr;
      const std::optional<QImage>& frame = session->imageModel->image();
      return frame ? &*frame : nullptr;
    });
    // What the picture leaves uncovered shows the remote page's black backdrop.
    QPalette backdrop = painter_->palette();
    backdrop.setColor(QPalette::Window, Qt::black);
    painter_->setPalette(backdrop);
    child = painter_;
  }
  content_ = listenerBuilder_ ? listenerBuilder_(child) : child;
  if (layout == Layout::scrollAuto) {
    content_->setParent(this);
    fill(content_, this);
    content_->show();
    return;
  }
  auto area = new ImageScrollArea(cursorOverImage_);
  scroll_ = area;
  area->setParent(this);
  scrolled_ = new QWidget;
  content_->setParent(scrolled_);
  area->setWidget(scrolled_);
  fill(area, this);
  area->show();
  area->bindScrollControllers(ffi_);
}

void ImagePaint::rebuild() {
  auto session = ffi_.lock();
  if (!session) return;
  const models::CanvasModel& canvas = *session->canvasModel;
  const models::PeerInfo& pi = *session->ffiModel->pi;
  const double s = canvas.scale;
  const bool texture = session->imageModel->useTextureRender || pi.currentDisplay == -1;
  if (!canvas.imageOverflow.get() || canvas.scrollStyle == models::ScrollStyle::scrollauto) {
    if (canvas.size.width() <= 0 || canvas.size.height() <= 0) {
      setLayout(Layout::empty, texture);
      updateCursor();
      return;
    }
    setLayout(Layout::scrollAuto, texture);
    if (texture) {
      placeTextures(textureBox_, canvas.x, canvas.y);
    } else {
      double sp = s;
      if (pi.platform == "Linux") {
        const std::vector<models::Display> current = pi.getCurDisplays();
        if (!current.empty()) sp = s / (current.front().scale > 1 ? current.front().scale : 1.0);
      }
      painter_->setPainter(canvas.x / sp, canvas.y / sp, sp);
    }
    updateCursor();
    return;
  }
  setLayout(Layout::scrollBars, texture);
  const QSize image(static_cast<int>(canvas.getDisplayWidth() * s), static_cast<int>(canvas.getDisplayHeight() * s));
  const QSize view(static_cast<int>(canvas.size.width()), static_cast<int>(canvas.size.height()));
  spacer_ = QPoint(view.width() >= image.width() ? (view.width() - image.width()) / 2 : 0,
                   view.height() >= image.height() ? (view.height() - image.height()) / 2 : 0);
  scroll_->setHorizontalScrollBarPolicy(view.width() >= image.width() ? Qt::ScrollBarAlwaysOff
                                                                      : Qt::ScrollBarAlwaysOn);
  scroll_->setVerticalScrollBarPolicy(view.height() >= image.height() ? Qt::ScrollBarAlwaysOff
                                                                      : Qt::ScrollBarAlwaysOn);
  scrolled_->resize(std::max(view.width(), image.width()), std::max(view.height(), image.height()));
  content_->setGeometry(QRect(spacer_, image));
  if (texture) {
    placeTextures(textureBox_, 0, 0);
  } else {
    painter_->setPainter(0, 0, s);
  }
  updateCursor();
}

void ImagePaint::placeTextures(QWidget* box, double offsetX, double offsetY) {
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
      auto view = new TextureView(session->window(), box);
      textures_.push_back(view);
      textureWatches_.push_back(control.textureId.listen([view, &control] { view->setTextureId(control.textureId.get()); }));
      view->setTextureId(control.textureId.get());
      view->show();
    }
  }
  const double s = session->canvasModel->scale;
  const bool original = session->canvasModel->viewStyle.style == "original";
  for (size_t i = 0; i < displays.size(); ++i) {
    const models::Display& d = displays[i];
    const double sd = pi.platform == "Linux" ? s / std::max(d.scale, 1.0) : s;
    textures_[i]->setSmooth(!original);
    textures_[i]->setGeometry(static_cast<int>((d.x - shown->left()) * s + offsetX),
                              static_cast<int>((d.y - shown->top()) * s + offsetY), static_cast<int>(d.width * sd),
                              static_cast<int>(d.height * sd));
  }
}

void ImagePaint::updateCursor() {
  auto session = ffi_.lock();
  if (!session) return;
  using Kind = custom_cursor::LocalCursor::Kind;
  custom_cursor::LocalCursor next;
  const double scale = zoomCursor_.get() || session->canvasModel->viewStyle.style == "original"
                           ? session->canvasModel->scale
                           : 1.0;
  if (!cursorOverImage_.get()) {
    next.kind = Kind::deferring;
  } else if (session->canvasModel->cursorEmbedded() || session->inputModel->isRelativeMouseMode()) {
    next.kind = Kind::none;
  } else if (keyboardEnabled_.get()) {
    if (remoteCursorMoved_.get()) {
      next.kind = Kind::none;
    } else {
      std::optional<models::CursorData>& record =
          session->cursorModel->cache ? session->cursorModel->cache : models::model::preDefaultCursor().cache;
      next = custom_cursor::buildCursorOfCache(session->window(), *session->cursorModel, record, scale);
    }
  } else {
    next = custom_cursor::buildCursorOfCache(session->window(), *session->cursorModel,
                                             models::model::preForbiddenCursor().cache, scale);
  }
  if (next == cursor_) return;
  cursor_ = next;
  switch (cursor_.kind) {
    case Kind::deferring: unsetCursor(); break;
    case Kind::none: setCursor(Qt::BlankCursor); break;
    case Kind::custom: setCursor(cursor_.cursor); break;
  }
}

}  // namespace desktop
