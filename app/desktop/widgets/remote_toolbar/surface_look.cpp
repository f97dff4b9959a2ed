/*
 * Animates a surface's colour and paints a soft drop shadow; a fade repaints its owner on each
 * step, and the owner reads the colour back while painting.
 */
#include "desktop/widgets/remote_toolbar/surface_look.h"

#include <QGraphicsDropShadowEffect>

#include "desktop/widgets/remote_toolbar/toolbar_theme.h"

namespace remote_toolbar {

ColorFade::ColorFade(QWidget* owner, const QColor& start)
    : QObject(owner), animation_(new QVariantAnimation(this)), target_(start) {
  animation_->setDuration(ToolbarTheme::changeAnimationMs);
  animation_->setStartValue(start);
  animation_->setEndValue(start);
  QObject::connect(animation_, &QVariantAnimation::valueChanged, owner, [owner] { owner->update(); });
}

QColor ColorFade::value() const {
  // At rest the target itself is returned, so the final colour does not depend on the animation's
  // last step.
  return animation_->state() == QAbstractAnimation::Running ? animation_->currentValue().value<QColor>() : target_;
}

void ColorFade::to(const QColor& color) {
  if (color == target_) return;
  // Read before target_ changes, since value() returns target_ when nothing is running; otherwise
  // the fade would start at its end.
  const QColor from = value();
  target_ = color;
  animation_->stop();
  animation_->setStartValue(from);
  animation_->setEndValue(color);
  animation_->start();
}

void addElevation3Shadow(QWidget* widget, const QColor& shadow) {
  auto effect = new QGraphicsDropShadowEffect(widget);
  effect->setBlurRadius(8);
  effect->setOffset(0, 1.5);
  QColor color = shadow;
  // Scales the theme's own opacity: 0.5 becomes 0.15.
  color.setAlphaF(0.3 * color.alphaF());
  effect->setColor(color);
  widget->setGraphicsEffect(effect);
}

}  // namespace remote_toolbar
