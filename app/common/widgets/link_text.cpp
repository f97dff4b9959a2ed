/*
 * Runs the stored action on a left-button release inside the label, so dragging off it first
 * cancels the click.
 */
#include "common/widgets/link_text.h"

#include <QMouseEvent>

namespace common {

LinkText::LinkText(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
}

void LinkText::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onPressed_) onPressed_();
  QLabel::mouseReleaseEvent(event);
}

}  // namespace common
