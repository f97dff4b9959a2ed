/*
 * Lays out the remote picture and chooses the local pointer over it. rebuild reads the session's
 * models and puts the picture into one of three layouts: empty, at the canvas's offset, or inside
 * scroll bars. Notices from the image and canvas models run rebuild, which finishes with
 * updateCursor; the flags and the cursor's own notices run updateCursor alone. The session is held
 * weakly, and both methods return early once it is gone.
 */
#include "desktop/pages/remote_image.h"

#include <QScrollBar>
#include <algorithm>

#include "desktop/pages/image_scroll.h"
#include "models/canvas_model.h"
#include "models/cursor_model.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/input_model.h"
#include "models/model.h"

namespace desktop {

// The four flags are kept by reference, so whoever owns them must outlive this widget.
ImagePaint::ImagePaint(std::shared_ptr<models::FFI> ffi, engine::Observable<bool>& zoomCursor,
                       engine::Observable<bool>& cursorOverImage, engine::Observable<bool>& keyboardEnabled,
                       engine::Observable<bool>& remoteCursorMoved, ListenerBuilder listenerBuilder, QWidget* parent)
    : QWidget(parent),
      ffi_(ffi),
      zoomCursor_(zoomCursor),
      cursorOverImage_(cursorOverImage),
      keyboardEnabled_(keyboardEnabled),
      remoteCursorMoved_(remoteCursorMoved),
      picture_(this, ffi, cursorOverImage, std::move(listenerBuilder)) {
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

QScrollArea* ImagePaint::scrollArea() const { return picture_.scroll(); }

void ImagePaint::resizeEvent(QResizeEvent*) { picture_.fit(); }

void ImagePaint::rebuild() {
  auto session = ffi_.lock();
  if (!session) return;
  const models::CanvasModel& canvas = *session->canvasModel;
  const models::PeerInfo& pi = *session->ffiModel->pi;
  const double s = canvas.scale;
  // A currentDisplay of -1 takes the texture path even when texture rendering is switched off.
  const bool texture = session->imageModel->useTextureRender || pi.currentDisplay == -1;
  // A Linux peer's displays are sized by their own scale.
  const bool linuxPeer = pi.platform == "Linux";
  // Scroll bars need both an overflowing image and a style other than scrollauto; every other case
  // is placed by the canvas's offset.
  if (!canvas.imageOverflow.get() || canvas.scrollStyle == models::ScrollStyle::scrollauto) {
    // Until the canvas has a real size there is nothing to place, so the picture stays empty.
    if (canvas.size.width() <= 0 || canvas.size.height() <= 0) {
      picture_.set(Layout::empty, texture);
      updateCursor();
      return;
    }
    picture_.set(Layout::atOffset, texture);
    if (texture) {
      picture_.placeTextures(canvas.x, canvas.y, linuxPeer);
    } else {
      double sp = s;
      if (linuxPeer) {
        const std::vector<models::Display> current = pi.getCurDisplays();
        // Only the first current display counts, and a scale of 1 or less is treated as 1, which
        // also rules out a division by zero. With s = 1 and a display scale of 2, sp is 0.5.
        if (!current.empty()) sp = s / (current.front().scale > 1 ? current.front().scale : 1.0);
      }
      // The offset is divided by the same scale that is passed along, so offset times scale is
      // still the canvas's own: 100 at a scale of 0.5 is passed as 200.
      picture_.painter()->setPainter(canvas.x / sp, canvas.y / sp, sp);
    }
    updateCursor();
    return;
  }
  picture_.set(Layout::scrollBars, texture);
  const QSize image(static_cast<int>(canvas.getDisplayWidth() * s), static_cast<int>(canvas.getDisplayHeight() * s));
  const QSize view(static_cast<int>(canvas.size.width()), static_cast<int>(canvas.size.height()));
  // Centres the image along each axis where it fits. A view 1000 wide gives an 800-wide image a
  // spacer of 100, and a 1200-wide image a spacer of 0.
  spacer_ = QPoint(view.width() >= image.width() ? (view.width() - image.width()) / 2 : 0,
                   view.height() >= image.height() ? (view.height() - image.height()) / 2 : 0);
  // Each axis decides for itself, so an image that is only too wide gets just the horizontal bar.
  // An exact fit counts as fitting.
  picture_.scroll()->setHorizontalScrollBarPolicy(view.width() >= image.width() ? Qt::ScrollBarAlwaysOff
                                                                      : Qt::ScrollBarAlwaysOn);
  picture_.scroll()->setVerticalScrollBarPolicy(view.height() >= image.height() ? Qt::ScrollBarAlwaysOff
                                                                      : Qt::ScrollBarAlwaysOn);
  // At least as large as the view, so there is space around a smaller image for the spacer to
  // centre it in.
  picture_.scrolled()->resize(std::max(view.width(), image.width()), std::max(view.height(), image.height()));
  picture_.content()->setGeometry(QRect(spacer_, image));
  if (texture) {
    // The offsets are zero here because the content's geometry and the scroll position already
    // place the picture.
    picture_.placeTextures(0, 0, linuxPeer);
  } else {
    picture_.painter()->setPainter(0, 0, s);
  }
  updateCursor();
}

// The first matching rule wins: pointer outside the image, then a cursor in the frame or relative
// mouse mode, then whether the keyboard is enabled. A remote pointer that has moved hides the
// local one only in the keyboard-enabled case.
void ImagePaint::updateCursor() {
  auto session = ffi_.lock();
  if (!session) return;
  using Kind = custom_cursor::LocalCursor::Kind;
  custom_cursor::LocalCursor next;
  // The pointer grows and shrinks with the picture when cursor zoom is on or the view style is
  // "original"; otherwise it keeps its own size.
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
      // Falls back to the predefined default cursor while the cursor model has no cached one. The
      // reference avoids copying the record here.
      std::optional<models::CursorData>& record =
          session->cursorModel->cache ? session->cursorModel->cache : models::model::preDefaultCursor().cache;
      next = custom_cursor::buildCursorOfCache(session->window(), *session->cursorModel, record, scale);
    }
  } else {
    next = custom_cursor::buildCursorOfCache(session->window(), *session->cursorModel,
                                             models::model::preForbiddenCursor().cache, scale);
  }
  // rebuild ends here on each notice, so an unchanged pointer returns before Qt's cursor is
  // touched.
  if (next == cursor_) return;
  cursor_ = next;
  switch (cursor_.kind) {
    // Removing the widget's own cursor lets the parent's show through, whereas a blank cursor
    // would hide the pointer.
    case Kind::deferring: unsetCursor(); break;
    case Kind::none: setCursor(Qt::BlankCursor); break;
    case Kind::custom: setCursor(cursor_.cursor); break;
  }
}

}  // namespace desktop
