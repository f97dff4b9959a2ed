/*
 * Draws a glyph as strokes around the centre of the box, with its lengths taken from the shorter
 * side, so the shapes scale together and stay undistorted in a box that is not square. The
 * painter's state is saved before and restored after.
 */
#include "common/widgets/title_bar_glyphs.h"

#include <QPainterPath>
#include <cmath>

namespace common {

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = std::min(box.width(), box.height());
  const QPointF c = box.center();
  // A tenth of the side, but at least 1.2: a side of 18 gives 1.8, a side of 10 gives 1.2.
  QPen pen(color, std::max(1.2, s / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const double h = s * 0.36;
  switch (glyph) {
    case Glyph::add:
      painter.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h, c.y()));
      painter.drawLine(QPointF(c.x(), c.y() - h), QPointF(c.x(), c.y() + h));
      break;
    case Glyph::close:
      painter.drawLine(QPointF(c.x() - h * 0.8, c.y() - h * 0.8), QPointF(c.x() + h * 0.8, c.y() + h * 0.8));
      painter.drawLine(QPointF(c.x() - h * 0.8, c.y() + h * 0.8), QPointF(c.x() + h * 0.8, c.y() - h * 0.8));
      break;
    case Glyph::dropDown: {
      QPainterPath arrow;
      arrow.moveTo(c.x() - h, c.y() - h / 2);
      arrow.lineTo(c.x(), c.y() + h / 2);
      arrow.lineTo(c.x() + h, c.y() - h / 2);
      painter.drawPath(arrow);
      break;
    }
    case Glyph::settings: {
      // A cog: a ring with eight teeth.
      const double ring = s * 0.22;
      painter.drawEllipse(c, ring, ring);
      for (int i = 0; i < 8; ++i) {
        double a = i * M_PI / 4;
        QPointF dir(std::cos(a), std::sin(a));
        // With a side of 18 the ring's stroke ends 4.86 from the centre and a tooth's round cap
        // begins at about 4.45, so they join.
        painter.drawLine(c + dir * ring * 1.35, c + dir * s * 0.44);
      }
      break;
    }
  }
  painter.restore();
}

}  // namespace common
