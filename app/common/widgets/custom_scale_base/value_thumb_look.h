#pragma once
// The themed look of a slider with a value thumb: the active track in the primary colour, the thumb in it
// deepened so that its white value reads, the inactive track in it faintly, a press overlay in it at 10 %
// opacity, no value bubble. A press or a drag puts the thumb under the pointer; the keys step as on any slider.
#include <QColor>
#include <QObject>
#include <QPointF>
#include <QSlider>
#include <functional>

#include "common/widgets/custom_scale_base/rect_value_thumb_shape.h"

namespace custom_scale_base {

class ValueThumbLook : public QObject {
 public:
  // Owned by the slider, whose painting and pointer handling it takes over. shownPosition: where the thumb
  // stands (0..1) when that is finer than the slider's steps; the slider's own position without it.
  static ValueThumbLook* install(QSlider* slider, RectValueThumbShape thumb, QColor primary,
                                 std::function<double()> shownPosition = {});

  // The slider position 0..1 under x (the thumb's centre stays half a thumb inside either end).
  static double positionAt(const QSlider& slider, double x);
  static QPointF thumbCentre(const QSlider& slider, double position);
  // The slider's current position 0..1.
  static double position(const QSlider& slider);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ValueThumbLook(QSlider* slider, RectValueThumbShape thumb, QColor primary, std::function<double()> shownPosition);
  void paint(QSlider& slider) const;
  void moveTo(QSlider& slider, double x) const;

  RectValueThumbShape thumb_;
  QColor primary_;
  std::function<double()> shownPosition_;
};

}  // namespace custom_scale_base
