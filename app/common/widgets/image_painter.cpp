#include "common/widgets/image_painter.h"

#include <cmath>

namespace widgets {

bool ImagePainter::smooths(double scale) { return std::abs(scale - 1) > 0.001; }

void ImagePainter::paint(QPainter& painter) const {
  if (!image || std::isnan(x) || std::isnan(y)) return;
  painter.save();
  painter.scale(scale, scale);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooths(scale));
  painter.drawImage(QPointF(static_cast<int>(x), static_cast<int>(y)), *image);
  painter.restore();
}

PainterView::PainterView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

void PainterView::setPainter(std::optional<QImage> image, double x, double y, double scale) {
  image_ = std::move(image);
  x_ = x;
  y_ = y;
  scale_ = scale;
  update();
}

void PainterView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  ImagePainter{image_ ? &*image_ : nullptr, x_, y_, scale_}.paint(painter);
}

}  // namespace widgets
