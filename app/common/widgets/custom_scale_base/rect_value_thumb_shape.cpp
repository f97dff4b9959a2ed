/*
 * Turns a slider position of 0..1 into a number with its unit and draws it in white on a rounded
 * box. paint takes the box colour from blendedColor and the label from text, which in turn relies
 * on number. The object holds just the range, the unit and the optional conversion, and painting
 * changes none of them.
 */
#include "common/widgets/custom_scale_base/rect_value_thumb_shape.h"

#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <algorithm>
#include <cmath>

namespace custom_scale_base {

RectValueThumbShape::RectValueThumbShape(double min, double max, QString unit, std::function<int(double)> numberOf)
    : min_(min), max_(max), unit_(std::move(unit)), numberOf_(std::move(numberOf)) {}

// A given conversion wins, and min_ and max_ then play no part. Otherwise the range is linear:
// 5..105 at 0.5 gives 55.
long long RectValueThumbShape::number(double position) const {
  if (numberOf_) return numberOf_(position);
  return std::llround(min_ + position * (max_ - min_));
}

QString RectValueThumbShape::text(double position) const { return QString::number(number(position)) + unit_; }

QColor RectValueThumbShape::blendedColor(std::optional<QColor> color, std::optional<QColor> disabledColor,
                                         double enabled) {
  if (!color) return kDefaultColor;
  if (!disabledColor) return *color;
  const double t = std::clamp(enabled, 0.0, 1.0);
  // Each channel, alpha included, is mixed on its own: from 100 to 200 at 0.25 gives 125.
  auto mix = [t](int from, int to) { return static_cast<int>(std::lround(from + (to - from) * t)); };
  return QColor(mix(disabledColor->red(), color->red()), mix(disabledColor->green(), color->green()),
                mix(disabledColor->blue(), color->blue()), mix(disabledColor->alpha(), color->alpha()));
}

void RectValueThumbShape::paint(QPainter& painter, QPointF centre, double position, std::optional<QColor> color,
                                std::optional<QColor> disabledColor, double enabled) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(centre.x() - kWidth / 2.0, centre.y() - kHeight / 2.0, kWidth, kHeight);
  painter.setPen(Qt::NoPen);
  painter.setBrush(blendedColor(color, disabledColor, enabled));
  painter.drawRoundedRect(box, kCornerRadius, kCornerRadius);
  QFont font = painter.font();
  font.setPixelSize(12);
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  painter.setPen(Qt::white);
  // A label wider than kTextWidth ends in an ellipsis, which leaves 2 pixels free at either side
  // of the box.
  const QString shown = QFontMetricsF(font).elidedText(text(position), Qt::ElideRight, kTextWidth);
  const QRectF textBox(centre.x() - kTextWidth / 2.0, box.top(), kTextWidth, kHeight);
  painter.drawText(textBox, Qt::AlignCenter, shown);
  painter.restore();
}

}  // namespace custom_scale_base
