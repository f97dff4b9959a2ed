/*
 * Paints a one-pixel line inside a three-pixel strip and turns a drag into a stream of horizontal
 * deltas for the callback.
 */
#include "desktop/widgets/dragable_divider.h"

#include <QMouseEvent>
#include <QPainter>

namespace desktop {

DraggableDivider::DraggableDivider(std::function<void(double)> onMove, QWidget* parent)
    : QWidget(parent), onMove_(std::move(onMove)) {
  setCursor(Qt::SizeHorCursor);
  setFixedWidth(3);  // the line and 1 pixel on each side
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void DraggableDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(1, 1, 1, std::max(0, height() - 2)), QColor::fromRgba(kColor));
}

void DraggableDivider::mousePressEvent(QMouseEvent* event) {
  // Global coordinates keep the deltas right when the callback moves the divider itself under the
  // pointer: 100, 104, 101 gives 4, then -3.
  lastX_ = event->globalPosition().x();
  event->accept();
}

void DraggableDivider::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::NoButton) return;
  double x = event->globalPosition().x();
  double dx = x - lastX_;
  lastX_ = x;
  if (dx != 0 && onMove_) onMove_(dx);
}

}  // namespace desktop
