/*
 * Shows an oversized picture with scroll bars and lets the session's canvas model drive them. The
 * model's two controllers read and set the bars through callbacks, and each bar movement makes the
 * model recompute its scroll percentages. The session is held weakly throughout, so the view never
 * keeps it alive.
 */
#include "desktop/pages/image_scroll.h"

#include <QScrollBar>

#include "models/canvas_model.h"
#include "models/model.h"

namespace desktop {

namespace {

const char* kScrollBarStyle =
    "QScrollBar:horizontal { height: 12px; background: transparent; }"
    "QScrollBar:vertical { width: 12px; background: transparent; }"
    "QScrollBar::handle { background: rgba(128, 128, 128, 160); border-radius: 4px; min-width: 20px; "
    "min-height: 20px; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }";

}  // namespace

ImageScrollArea::ImageScrollArea(engine::Observable<bool>& cursorOverImage) : cursorOverImage_(cursorOverImage) {
  setFrameShape(QFrame::NoFrame);
  setStyleSheet(kScrollBarStyle);
  setWidgetResizable(false);
  viewport()->setAutoFillBackground(false);
}

// The callbacks hold raw pointers to the bars, which the base class destroys after this body, so
// they must be detached here if the session still exists.
ImageScrollArea::~ImageScrollArea() {
  if (auto session = ffi_.lock()) {
    session->canvasModel->horizontal.detach();
    session->canvasModel->vertical.detach();
  }
}

void ImageScrollArea::bindScrollControllers(std::weak_ptr<models::FFI> ffi) {
  ffi_ = ffi;
  auto session = ffi.lock();
  if (!session) return;
  auto bind = [](models::ScrollController& controller, QScrollBar* bar) {
    // Positions are fractional in the model but whole in the bar, so 10.9 is set as 10.
    controller.attach([bar] { return static_cast<double>(bar->value()); },
                      [bar] { return static_cast<double>(bar->maximum()); },
                      [bar] { return static_cast<double>(bar->pageStep()); },
                      [bar](double value) { bar->setValue(static_cast<int>(value)); });
  };
  bind(session->canvasModel->horizontal, horizontalScrollBar());
  bind(session->canvasModel->vertical, verticalScrollBar());
  auto refresh = [ffi] {
    if (auto s = ffi.lock()) s->canvasModel->updateScrollPercent();
  };
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, refresh);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, refresh);
}

void ImageScrollArea::wheelEvent(QWheelEvent* event) {
  // The wheel is left to the picture while the pointer is over it.
  if (cursorOverImage_.get()) return;
  QScrollArea::wheelEvent(event);
}

}  // namespace desktop
