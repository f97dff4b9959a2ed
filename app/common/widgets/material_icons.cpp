/*
 * Draws icons as vector shapes, either straight onto a caller's painter or into a pixmap wrapped
 * as a QIcon. The helpers build the more complex shapes as closed paths, joining parts with
 * united() and cutting holes with subtracted(), so the background shows through the holes.
 * paintMaterialIcon() picks the shape and decides between stroke and fill, and materialIcon()
 * calls it on a transparent pixmap. Points are mostly given as fractions of the box's width on
 * both axes, so the box should be square.
 */
#include "common/widgets/material_icons.h"

#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

namespace common {

namespace {

// A speech bubble with its tail at the bottom left.
QPainterPath bubble(const QRectF& b) {
  QPainterPath path;
  // In a box of 100 by 100 at the origin the body spans x 10 to 90 and y 12 to 74, which leaves
  // the space below it for the tail, whose tip is at (14, 90).
  const QRectF body(b.left() + b.width() * 0.1, b.top() + b.height() * 0.12, b.width() * 0.8, b.height() * 0.62);
  path.addRoundedRect(body, b.width() * 0.1, b.width() * 0.1);
  QPainterPath tail;
  // The tail starts one unit inside the body, so the two overlap and united() gives a single
  // outline; shapes that merely touched could leave a seam when the bubble is stroked.
  tail.moveTo(body.left() + body.width() * 0.15, body.bottom() - 1);
  tail.lineTo(body.left() + body.width() * 0.05, b.bottom() - b.height() * 0.1);
  tail.lineTo(body.left() + body.width() * 0.45, body.bottom() - 1);
  tail.closeSubpath();
  return path.united(tail);
}

// A house with its door left open.
QPainterPath house(const QRectF& b) {
  const double s = b.width();
  auto at = [&](double fx, double fy) { return QPointF(b.left() + fx * s, b.top() + fy * s); };
  QPainterPath body;
  // The first point is repeated at the end because addPolygon() does not close the shape by
  // itself.
  body.addPolygon(QPolygonF({at(0.5, 0.12), at(0.9, 0.5), at(0.78, 0.5), at(0.78, 0.86), at(0.22, 0.86), at(0.22, 0.5),
                             at(0.1, 0.5), at(0.5, 0.12)}));
  QPainterPath door;
  // The door reaches down to 0.87, just past the wall's base at 0.86, so the cut opens the bottom
  // edge and leaves no sliver there.
  door.addRect(QRectF(at(0.42, 0.62), at(0.58, 0.87)));
  return body.subtracted(door);
}

// A wrench lying from the lower left to the upper right, its open end at the top right.
QPainterPath wrench(const QRectF& b) {
  const double s = b.width();
  auto at = [&](double fx, double fy) { return QPointF(b.left() + fx * s, b.top() + fy * s); };
  QPainterPath handle;
  handle.moveTo(at(0.2, 0.8));
  handle.lineTo(at(0.56, 0.44));
  // A line has no area to unite or subtract, so the stroker first turns the handle into a closed
  // shape 17% of the width thick with round ends.
  QPainterPathStroker thick;
  thick.setWidth(s * 0.17);
  thick.setCapStyle(Qt::RoundCap);
  QPainterPath head;
  head.addEllipse(at(0.64, 0.36), s * 0.22, s * 0.22);
  QPainterPath jaw;
  // A wedge from the head's centre. Its outer corners lie about 0.30 of the width away, beyond the
  // head's radius of 0.22, so the cut goes right through the rim and opens the jaw.
  jaw.addPolygon(QPolygonF({at(0.64, 0.36), at(0.74, 0.08), at(0.92, 0.26), at(0.64, 0.36)}));
  return thick.createStroke(handle).united(head).subtracted(jaw);
}

// A triangle with rounded corners and the exclamation mark cut out of it.
QPainterPath warningSign(const QRectF& b) {
  const double s = b.width();
  auto at = [&](double fx, double fy) { return QPointF(b.left() + fx * s, b.top() + fy * s); };
  QPainterPath triangle;
  triangle.addPolygon(QPolygonF({at(0.5, 0.1), at(0.94, 0.88), at(0.06, 0.88), at(0.5, 0.1)}));
  QPainterPathStroker rounding;
  // The stroke is centred on the edge, so a width of 8% adds 4% outside the triangle, and the
  // round join rounds its corners. The half that falls inside disappears in the union.
  rounding.setWidth(s * 0.08);
  rounding.setJoinStyle(Qt::RoundJoin);
  QPainterPath sign = triangle.united(rounding.createStroke(triangle));
  QPainterPath mark;
  // The bar ends at 0.64 and the dot starts at 0.75 - 0.055 = 0.695, so the two holes stay apart.
  mark.addRoundedRect(QRectF(at(0.455, 0.36), at(0.545, 0.64)), s * 0.04, s * 0.04);
  mark.addEllipse(at(0.5, 0.75), s * 0.055, s * 0.055);
  return sign.subtracted(mark);
}

}  // namespace

// Starts with a coloured pen and no brush, which suits the stroked icons; the filled ones swap
// these for a brush and no pen. The painter's state is saved first and restored after the switch,
// so the caller's pen, brush and hints come back unchanged.
void paintMaterialIcon(QPainter& painter, MaterialIcon icon, const QRectF& box, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = box.width();
  const double x = box.left();
  const double y = box.top();
  auto at = [&](double fx, double fy) { return QPointF(x + fx * s, y + fy * s); };
  // The stroke is 9% of the width but at least 1: a box of 24 gets 2.16, while a box of 10 would
  // get 0.9 and is raised to 1.
  QPen pen(color, std::max(1.0, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  switch (icon) {
    case MaterialIcon::chat:
      // With the pen left on, a filled shape would grow by half the stroke's width on each side.
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawPath(bubble(box));
      break;
    case MaterialIcon::chatBubbleOutline:
      // Pulled in by 4% on each side, since half of the 9% stroke falls outside the path; the
      // outline then comes out about as large as the filled bubble.
      painter.drawPath(bubble(box.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04)));
      break;
    case MaterialIcon::group:
      painter.drawEllipse(at(0.38, 0.33), s * 0.13, s * 0.13);
      // Qt counts arc angles in sixteenths of a degree from three o'clock, counter-clockwise, so 0
      // and 180 * 16 give the upper half of the ellipse: the shoulders below the head.
      painter.drawArc(QRectF(at(0.14, 0.55), QSizeF(s * 0.48, s * 0.5)), 0, 180 * 16);
      painter.drawEllipse(at(0.7, 0.36), s * 0.1, s * 0.1);
      painter.drawArc(QRectF(at(0.56, 0.58), QSizeF(s * 0.34, s * 0.4)), 0, 180 * 16);
      break;
    case MaterialIcon::callMade:
      painter.drawLine(at(0.25, 0.75), at(0.75, 0.25));
      painter.drawPolyline(QPolygonF({at(0.4, 0.25), at(0.75, 0.25), at(0.75, 0.6)}));
      break;
    case MaterialIcon::callReceived:
      painter.drawLine(at(0.75, 0.25), at(0.25, 0.75));
      painter.drawPolyline(QPolygonF({at(0.25, 0.4), at(0.25, 0.75), at(0.6, 0.75)}));
      break;
    case MaterialIcon::arrowBack:
      painter.drawLine(at(0.2, 0.5), at(0.8, 0.5));
      painter.drawPolyline(QPolygonF({at(0.45, 0.25), at(0.2, 0.5), at(0.45, 0.75)}));
      break;
    case MaterialIcon::home:
      painter.drawPolyline(QPolygonF({at(0.15, 0.5), at(0.5, 0.18), at(0.85, 0.5)}));
      painter.drawPolyline(QPolygonF({at(0.27, 0.42), at(0.27, 0.82), at(0.73, 0.82), at(0.73, 0.42)}));
      break;
    case MaterialIcon::homeSharp:
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawPath(house(box));
      break;
    case MaterialIcon::build:
      painter.setPen(QPen(color, std::max(1.0, s * 0.07), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      // simplified() merges overlapping parts of the path, so that the stroke follows the outer
      // contour and does not draw edges inside the wrench.
      painter.drawPath(wrench(box.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04)).simplified());
      break;
    case MaterialIcon::buildSharp:
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawPath(wrench(box));
      break;
    case MaterialIcon::moreHoriz:
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      for (double fx : {0.25, 0.5, 0.75}) painter.drawEllipse(at(fx, 0.5), s * 0.08, s * 0.08);
      break;
    case MaterialIcon::send:
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      // The last three points cut a narrow notch into the left side, running to a tip at 0.6 of
      // the width.
      painter.drawPolygon(QPolygonF({at(0.12, 0.15), at(0.9, 0.5), at(0.12, 0.85), at(0.2, 0.55), at(0.6, 0.5), at(0.2, 0.45)}));
      break;
    case MaterialIcon::mouse:
      painter.drawRoundedRect(QRectF(at(0.27, 0.12), at(0.73, 0.88)), s * 0.22, s * 0.22);
      painter.drawLine(at(0.5, 0.26), at(0.5, 0.4));
      break;
    case MaterialIcon::warning:
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawPath(warningSign(box));
      break;
    case MaterialIcon::remove:
      painter.drawLine(at(0.22, 0.5), at(0.78, 0.5));
      break;
    case MaterialIcon::add:
      painter.drawLine(at(0.22, 0.5), at(0.78, 0.5));
      painter.drawLine(at(0.5, 0.22), at(0.5, 0.78));
      break;
    case MaterialIcon::arrowDown:
    case MaterialIcon::expandMore:
      painter.drawPolyline(QPolygonF({at(0.25, 0.38), at(0.5, 0.63), at(0.75, 0.38)}));
      break;
    case MaterialIcon::expandLess:
      painter.drawPolyline(QPolygonF({at(0.25, 0.62), at(0.5, 0.37), at(0.75, 0.62)}));
      break;
    case MaterialIcon::chevronLeft:
      painter.drawPolyline(QPolygonF({at(0.62, 0.25), at(0.37, 0.5), at(0.62, 0.75)}));
      break;
    case MaterialIcon::chevronRight:
      painter.drawPolyline(QPolygonF({at(0.38, 0.25), at(0.63, 0.5), at(0.38, 0.75)}));
      break;
    case MaterialIcon::dragIndicator:
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      for (double fx : {0.38, 0.62})
        for (double fy : {0.25, 0.5, 0.75}) painter.drawEllipse(at(fx, fy), s * 0.075, s * 0.075);
      break;
    case MaterialIcon::dragHandle:
      painter.drawLine(at(0.2, 0.4), at(0.8, 0.4));
      painter.drawLine(at(0.2, 0.6), at(0.8, 0.6));
      break;
    case MaterialIcon::fullscreen:
      // Here the four corners point outwards, with their bends at 0.2 and 0.8; fullscreenExit uses
      // the same arm ends but bends at 0.4 and 0.6, which turns the corners inwards.
      painter.drawPolyline(QPolygonF({at(0.2, 0.4), at(0.2, 0.2), at(0.4, 0.2)}));
      painter.drawPolyline(QPolygonF({at(0.6, 0.2), at(0.8, 0.2), at(0.8, 0.4)}));
      painter.drawPolyline(QPolygonF({at(0.8, 0.6), at(0.8, 0.8), at(0.6, 0.8)}));
      painter.drawPolyline(QPolygonF({at(0.4, 0.8), at(0.2, 0.8), at(0.2, 0.6)}));
      break;
    case MaterialIcon::fullscreenExit:
      painter.drawPolyline(QPolygonF({at(0.2, 0.4), at(0.4, 0.4), at(0.4, 0.2)}));
      painter.drawPolyline(QPolygonF({at(0.6, 0.2), at(0.6, 0.4), at(0.8, 0.4)}));
      painter.drawPolyline(QPolygonF({at(0.8, 0.6), at(0.6, 0.6), at(0.6, 0.8)}));
      painter.drawPolyline(QPolygonF({at(0.4, 0.8), at(0.4, 0.6), at(0.2, 0.6)}));
      break;
  }
  painter.restore();
}

QIcon materialIcon(MaterialIcon icon, const QColor& color, int size) {
  // Twice the size in pixels with a device pixel ratio of 2: for size 24 the pixmap has 48 by 48
  // pixels but still measures 24 in the painter's units, so the box below stays at size and the
  // icon is sharp on dense screens.
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  // A new pixmap's content is undefined until it is filled, and the icon covers just part of it.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  paintMaterialIcon(painter, icon, QRectF(0, 0, size, size), color);
  return QIcon(pixmap);
}

}  // namespace common
