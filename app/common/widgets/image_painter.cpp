/*
 * Draws an image at an offset and scale, and shows it in a widget that fills whatever the image
 * leaves uncovered. PainterView builds a fresh ImagePainter at each paint, uses target to find the
 * covered area, then calls paint. Both must place the image alike, or gaps would stay unfilled.
 */
#include "common/widgets/image_painter.h"

#include <QPaintEvent>
#include <cmath>

namespace widgets {

ImagePainter::FilterQuality ImagePainter::filterQuality(double scale) {
  if (std::abs(scale - 1) <= 0.001) return FilterQuality::none;
  return scale > 10 ? FilterQuality::high : FilterQuality::medium;
}

QRectF ImagePainter::target() const {
  if (!image || std::isnan(x) || std::isnan(y)) return {};
  // The offset loses its fraction before scaling, as in paint: x 3.7 at scale 2 lands at 6.
  return QRectF(static_cast<int>(x) * scale, static_cast<int>(y) * scale, image->width() * scale,
                image->height() * scale);
}

void ImagePainter::paint(QPainter& painter) const {
  if (!image || std::isnan(x) || std::isnan(y)) return;
  painter.save();
  painter.scale(scale, scale);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, filterQuality(scale) != FilterQuality::none);
  painter.drawImage(QPointF(static_cast<int>(x), static_cast<int>(y)), *image);
  painter.restore();
}

PainterView::PainterView(Source source, QWidget* parent) : QWidget(parent), source_(std::move(source)) {
  // Qt no longer clears the background, so paintEvent has to cover every exposed pixel itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PainterView::setPainter(double x, double y, double scale) {
  x_ = x;
  y_ = y;
  scale_ = scale;
  update();
}

void PainterView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const ImagePainter picture = this->painter();
  // Only what an opaque picture leaves uncovered is filled; its fractional edges are filled, then painted over.
  const QRectF target = picture.image && !picture.image->hasAlphaChannel() ? picture.target() : QRectF();
  // Only pixels covered in full count, and QRect's right and bottom are inclusive, hence the -1.
  // Edges at 1.5 and 10.5 give columns 2 to 9. An empty target gives an empty rectangle, so
  // everything exposed is filled.
  const QRect inner(QPoint(static_cast<int>(std::ceil(target.left())), static_cast<int>(std::ceil(target.top()))),
                    QPoint(static_cast<int>(std::floor(target.right())) - 1,
                           static_cast<int>(std::floor(target.bottom())) - 1));
  for (const QRect& rect : event->region().subtracted(QRegion(inner))) painter.fillRect(rect, palette().window());
  picture.paint(painter);
}

}  // namespace widgets
