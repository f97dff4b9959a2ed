#include "common/widgets/address_book/tag_painter.h"

#include <QPainterPath>

namespace address_book {

TagPainter::TagPainter(const std::vector<QColor>& colors, double radius)
    : colors_(colors.rbegin(), colors.rend()), radius_(radius) {}

namespace {

// The disc at the centre less the lens it shares with a disc of the same radius centred r to its left.
// Qt's angles run counter-clockwise on screen, so an arc clockwise from a° is one from -a° with a negative sweep.
QPainterPath crescent(QPointF centre, double r) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  const QRectF own(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
  path.arcMoveTo(own, -240);
  path.arcTo(own, -240, -240);
  path.closeSubpath();
  const QRectF cutting = own.translated(-r, 0);
  path.arcMoveTo(cutting, -300);
  path.arcTo(cutting, -300, -120);
  path.closeSubpath();
  return path;
}

}  // namespace

void TagPainter::paint(QPainter& canvas, const QSizeF&) const {
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setPen(Qt::NoPen);
  const double r = radius_;
  for (size_t i = 0; i < colors_.size(); ++i) {
    const QPointF centre(-static_cast<double>(i + 1) * (r + 1), r);
    canvas.setBrush(colors_[i]);
    if (i + 1 == colors_.size()) {
      canvas.drawEllipse(centre, r, r);
    } else {
      canvas.drawPath(crescent(centre, r));
    }
  }
  canvas.restore();
}

}  // namespace address_book
