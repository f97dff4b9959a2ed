#pragma once
// A slider thumb that shows the slider's value and unit in white on a rounded rectangle.
#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

namespace custom_scale_base {

class RectValueThumbShape {
 public:
  static constexpr int kWidth = 52;
  static constexpr int kHeight = 24;
  static constexpr double kCornerRadius = 4;
  static constexpr int kTextWidth = 48;
  // Material's blue accent: the thumb's colour when the slider's theme sets none.
  static inline const QColor kDefaultColor = QColor::fromRgba(0xFF448AFF);

  // numberOf: the number shown at a position 0..1; without it the position is spread over min..max.
  RectValueThumbShape(double min, double max, QString unit, std::function<int(double)> numberOf = {});

  QSize preferredSize() const { return {kWidth, kHeight}; }
  long long number(double position) const;
  // The number followed by the unit.
  QString text(double position) const;
  // The thumb's colour: from disabledColor at enabled 0 to color at 1; color alone when there is no
  // disabled colour, the default colour when there is none.
  static QColor blendedColor(std::optional<QColor> color, std::optional<QColor> disabledColor, double enabled);
  void paint(QPainter& painter, QPointF centre, double position, std::optional<QColor> color,
             std::optional<QColor> disabledColor, double enabled) const;

 private:
  double min_, max_;
  QString unit_;
  std::function<int(double)> numberOf_;
};

}  // namespace custom_scale_base
