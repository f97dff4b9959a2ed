/*
 * Draws a three-quarter ring that a 16 ms timer moves on by 6 degrees.
 */
#include "common/widgets/busy_indicator.h"

#include <QPainter>

namespace common {

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
  setFixedSize(sizeHint());
  turn_.setInterval(16);
  QObject::connect(&turn_, &QTimer::timeout, this, [this] {
    // Sixty steps make a full turn, about one second.
    angle_ = (angle_ + 6) % 360;
    update();
  });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(palette().highlight().color(), 4);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // Qt counts in sixteenths of a degree; the minus turns it clockwise.
  painter.drawArc(rect().adjusted(4, 4, -4, -4), -angle_ * 16, 270 * 16);
}

}  // namespace common
