/*
 * Draws an icon turned by an animated count of whole turns. A release inside the widget and a rise
 * of setSpinning both go through addTurn, which moves the target one turn on and arms a 200 ms
 * timer. That timer, not the end of the animation, decides whether another turn follows.
 */
#include "common/widgets/animated_rotation_widget.h"

#include <QMouseEvent>
#include <QPainter>

#include "engine/ui_tasks.h"

namespace common {

AnimatedRotationWidget::AnimatedRotationWidget(QIcon icon, QString tooltip, std::function<void()> onPressed,
                                               std::function<void(bool)> onHover, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), onPressed_(std::move(onPressed)), onHover_(std::move(onHover)) {
  setToolTip(tooltip);
  setCursor(Qt::PointingHandCursor);
  turning_.setDuration(200);
  QObject::connect(&turning_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    shownTurns_ = value.toDouble();
    update();
  });
}

void AnimatedRotationWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.translate(width() / 2.0, height() / 2.0);
  painter.rotate(shownTurns_ * 360.0);
  int side = std::min(width(), height());
  icon_.paint(&painter, QRect(-side / 2, -side / 2, side, side));
}

// Accepting the press keeps the mouse with this widget, so the matching release arrives here.
void AnimatedRotationWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }

void AnimatedRotationWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!rect().contains(event->position().toPoint())) return;
  if (isVisible()) addTurn();
  if (onPressed_) onPressed_();
}

void AnimatedRotationWidget::setSpinning(bool spinning) {
  // Only a change from false to true counts; setting true again adds no second turn.
  const bool rising = spinning && !spinning_;
  spinning_ = spinning;
  if (rising && isVisible()) addTurn();
}

void AnimatedRotationWidget::addTurn() {
  turning_.stop();
  // Starting from the shown angle avoids a jump: pressed at 0.5 with the target at 1, the icon
  // runs from 0.5 to 2.
  turning_.setStartValue(shownTurns_);
  turns_ += 1;
  turning_.setEndValue(turns_);
  turning_.start();
  const int turn = ++lastTurn_;
  engine::singleShot(this, std::chrono::milliseconds(200), [this, turn] {
    if (turn == lastTurn_ && spinning_ && isVisible()) addTurn();
  });
}

void AnimatedRotationWidget::enterEvent(QEnterEvent*) {
  if (onHover_) onHover_(true);
}

void AnimatedRotationWidget::leaveEvent(QEvent*) {
  if (onHover_) onHover_(false);
}

}  // namespace common
