/*
 * Creates, swaps and positions the widgets that show a session's picture. set builds the widget
 * tree for a kind and path, fit keeps it on the host's area, and placeTextures fills the texture
 * box and positions its views from the session's displays and canvas. The session is held weakly,
 * so this layout does not keep it alive.
 */
#include "desktop/pages/picture_layout.h"

#include <QPalette>
#include <algorithm>

#include "desktop/pages/image_scroll.h"
#include "desktop/pages/texture_view.h"
#include "models/canvas_model.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/model.h"
#include "models/texture_model.h"

namespace desktop {

PictureLayout::PictureLayout(QWidget* host, std::weak_ptr<models::FFI> ffi, engine::Observable<bool>& cursorOverImage,
                             ListenerBuilder listenerBuilder)
    : host_(host), ffi_(std::move(ffi)), cursorOverImage_(cursorOverImage), listenerBuilder_(std::move(listenerBuilder)) {}

void PictureLayout::fit() {
  if (kind_ == Kind::atOffset) content_->setGeometry(host_->rect());
  if (scroll_) scroll_->setGeometry(host_->rect());
}

// Repeating the current kind and path returns at once, so the widget pointers stay valid; any
// other call replaces the widgets, and pointers taken earlier dangle.
void PictureLayout::set(Kind kind, bool texture) {
  if (kind == kind_ && texture == texture_) return;
  // content_ goes first because with scroll bars it sits inside scroll_: deleting a child detaches
  // it from its parent, whereas the other order would delete it twice. The texture views are
  // children of the box inside content_ and go with it.
  delete content_;
  delete scroll_;
  content_ = nullptr;
  scroll_ = nullptr;
  scrolled_ = nullptr;
  painter_ = nullptr;
  textureBox_ = nullptr;
  textures_.clear();
  textureWatches_.clear();
  kind_ = kind;
  texture_ = texture;
  if (kind == Kind::empty) return;
  QWidget* picture;
  if (texture) {
    textureBox_ = new QWidget;
    picture = textureBox_;
  } else {
    std::weak_ptr<models::FFI> weak = ffi_;
    // Gives null when the session is gone or has no frame yet.
    painter_ = new widgets::PainterView([weak]() -> const QImage* {
      std::shared_ptr<models::FFI> session = weak.lock();
      if (!session) return nullptr;
      const std::optional<QImage>& frame = session->imageModel->image();
      return frame ? &*frame : nullptr;
    });
    // What the picture leaves uncovered shows the page's black backdrop.
    QPalette black = painter_->palette();
    black.setColor(QPalette::Window, Qt::black);
    painter_->setPalette(black);
    picture = painter_;
  }
  content_ = listenerBuilder_ ? listenerBuilder_(picture) : picture;
  if (kind == Kind::atOffset) {
    content_->setParent(host_);
    content_->setGeometry(host_->rect());
    content_->show();
    return;
  }
  scroll_ = new ImageScrollArea(cursorOverImage_);
  scroll_->setParent(host_);
  scrolled_ = new QWidget;
  content_->setParent(scrolled_);
  scroll_->setWidget(scrolled_);
  scroll_->setGeometry(host_->rect());
  scroll_->show();
  scroll_->bindScrollControllers(ffi_);
}

// Needs a live session and the texture path chosen through set. Views are made anew only when the
// number of displays changes; otherwise they are just moved and resized.
void PictureLayout::placeTextures(double offsetX, double offsetY, bool sizeByDisplayScale) {
  auto session = ffi_.lock();
  const std::optional<QRectF> shown = session->ffiModel->_shownRect;
  const models::PeerInfo& pi = *session->ffiModel->pi;
  // Without a shown rectangle the list is empty, so existing views are removed and the loop below
  // never reads shown.
  const std::vector<models::Display> displays = shown ? pi.getCurDisplays() : std::vector<models::Display>{};
  if (textures_.size() != displays.size()) {
    for (TextureView* view : textures_) delete view;
    textures_.clear();
    textureWatches_.clear();
    for (size_t i = 0; i < displays.size(); ++i) {
      // With currentDisplay -1 the displays are all shown and view i takes display i; otherwise
      // the view takes currentDisplay itself.
      const int display = pi.currentDisplay == -1 ? static_cast<int>(i) : pi.currentDisplay;
      models::TextureControl& control = session->textureModel->ensureControl(display);
      auto view = new TextureView(session->window(), textureBox_);
      textures_.push_back(view);
      textureWatches_.push_back(control.textureId.listen([view, &control] { view->setTextureId(control.textureId.get()); }));
      // Set once directly, for an id that was there before the listener.
      view->setTextureId(control.textureId.get());
      view->show();
    }
  }
  const double scale = session->canvasModel->scale;
  const bool unfiltered = session->canvasModel->viewStyle.style == "original";
  for (size_t i = 0; i < displays.size(); ++i) {
    const models::Display& d = displays[i];
    // Affects the size only, not the position. At scale 0.5, a display 3840 wide with its own
    // scale 2 gets 3840 * 0.25 = 960 pixels, or 1920 without sizeByDisplayScale. A display scale
    // below 1 counts as 1.
    const double sizeScale = sizeByDisplayScale ? scale / std::max(d.scale, 1.0) : scale;
    textures_[i]->setSmooth(!unfiltered);
    textures_[i]->setGeometry(static_cast<int>((d.x - shown->left()) * scale + offsetX),
                              static_cast<int>((d.y - shown->top()) * scale + offsetY),
                              static_cast<int>(d.width * sizeScale), static_cast<int>(d.height * sizeScale));
  }
}

}  // namespace desktop
