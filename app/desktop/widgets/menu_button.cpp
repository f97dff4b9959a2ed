/*
 * Paints a clickable icon on a rounded box and times its own tooltip. Entering the widget sets the
 * hover flag that painting reads and starts the wait for the tooltip; leaving clears the flag and
 * hides a tooltip already shown.
 */
#include "desktop/widgets/menu_button.h"

#include <QEnterEvent>
#include <QPainter>
#include <QToolTip>

#include "engine/ui_tasks.h"

namespace desktop {

MenuButton::MenuButton(std::function<void()> onPressed, QColor color, QColor hoverColor, QIcon icon, QString tooltip,
                       QMargins padding, QWidget* parent)
    : QAbstractButton(parent), color_(color), hoverColor_(hoverColor), padding_(padding) {
  setIcon(icon);
  setIconSize(QSize(18, 18));
  setToolTip(tooltip);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  QObject::connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
    if (onPressed) onPressed();
  });
}

// With the 18 by 18 icon and the default padding this gives 18 + 12 + 10 = 40 wide and 18 + 12 + 2
// = 32 high. Painting takes the padding off again, which leaves a 30 by 30 box.
QSize MenuButton::sizeHint() const {
  return iconSize() + QSize(12, 12) + QSize(padding_.left() + padding_.right(), padding_.top() + padding_.bottom());
}

void MenuButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QRect box = rect().marginsRemoved(padding_);
  painter.setPen(Qt::NoPen);
  painter.setBrush(hovered_ ? hoverColor_ : color_);
  painter.drawRoundedRect(box, 8, 8);
  QRect iconRect(QPoint(0, 0), iconSize());
  iconRect.moveCenter(box.center());
  icon().paint(&painter, iconRect);
}

bool MenuButton::event(QEvent* event) {
  // The system's own tooltip delay is not ours: the tooltip shows 300 ms after the pointer enters.
  if (event->type() == QEvent::ToolTip) return true;
  return QAbstractButton::event(event);
}

void MenuButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QPoint at = event->globalPosition().toPoint();
  // Leaving does not cancel the wait. The flag is read when it ends, so the tip needs the pointer
  // over the button at that moment.
  engine::singleShot(this, std::chrono::milliseconds(300), [this, at] {
    if (hovered_ && !toolTip().isEmpty()) QToolTip::showText(at, toolTip(), this);
  });
}

void MenuButton::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
  QToolTip::hideText();
}

}  // namespace desktop
