/*
 * Paints a button by hand from two observable flags, hovered and pressed, and leaves it to
 * QAbstractButton to decide what counts as a click. The signals and the enter and leave events set
 * a flag and ask for a repaint; paintEvent reads the flags to pick border and fill, with pressed
 * winning over hovered. The font size is worked out anew at each paint.
 */
#include "desktop/widgets/button.h"

#include <QPainter>
#include <QPainterPath>

#include "common/common.h"

namespace desktop {
namespace {

constexpr int kPadding = 8;
constexpr int kLabelMargin = 12;
const QColor kBlue = QColor::fromRgba(0xFF489DFA);

}  // namespace

FixedWidthButton::FixedWidthButton(engine::Engine& window, const std::string& labelKey, std::function<void()> onPressed,
                                   QWidget* parent)
    : QAbstractButton(parent) {
  setText(QString::fromStdString(common::translate(window, labelKey)));
  setFixedWidth(kWidth);
  setCursor(Qt::PointingHandCursor);
  // Moving off while held releases the button without a click.
  QObject::connect(this, &QAbstractButton::pressed, this, [this] {
    pressed.set(true);
    update();
  });
  QObject::connect(this, &QAbstractButton::released, this, [this] {
    pressed.set(false);
    update();
  });
  QObject::connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
    if (onPressed) onPressed();
  });
}

QFont FixedWidthButton::labelFont(int size) const {
  QFont font = this->font();
  font.setPixelSize(size);
  return font;
}

int FixedWidthButton::labelFontSize() const {
  // The room is 150 - 16 - 24 = 110 pixels. If the text measures 115 at size 19 and 109 at 18, the
  // result is 18. Size 12 is returned without measuring, so paintEvent still elides a longer text.
  int room = kWidth - 2 * kPadding - 2 * kLabelMargin;
  for (int size = 20; size > 12; --size) {
    if (QFontMetrics(labelFont(size)).horizontalAdvance(text()) <= room) return size;
  }
  return 12;
}

QSize FixedWidthButton::sizeHint() const {
  // Measured at the largest size, so the height stays the same when a long label shrinks.
  return {kWidth, QFontMetrics(labelFont(20)).height() + 2 * kPadding};
}

void FixedWidthButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  bool down = pressed.get();
  QColor border = down ? kBlue : hovered.get() ? QColor::fromRgba(0xFF999999) : QColor(Qt::white);
  // Half a pixel inwards puts the centre of the 1 pixel pen on whole pixels, which keeps the
  // border sharp and inside the widget.
  QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(border, 1));
  painter.setBrush(down ? kBlue : Qt::transparent);
  painter.drawRoundedRect(box, 10, 10);
  painter.setPen(Qt::white);
  painter.setFont(labelFont(labelFontSize()));
  QRect label = rect().adjusted(kPadding + kLabelMargin, kPadding, -kPadding - kLabelMargin, -kPadding);
  painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(text(), Qt::ElideRight, label.width()));
}

void FixedWidthButton::enterEvent(QEnterEvent*) {
  hovered.set(true);
  update();
}

void FixedWidthButton::leaveEvent(QEvent*) {
  hovered.set(false);
  update();
}

}  // namespace desktop
