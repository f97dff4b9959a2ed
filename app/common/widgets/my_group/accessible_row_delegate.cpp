/*
 * Paints list rows by hand from the record a lookup function returns for an index, not from the
 * model's roles. paint() goes from the background to the icon box, the label and the badge; the
 * badge is measured before the label is drawn, because its room is taken from the label's.
 */
#include "common/widgets/my_group/accessible_row_delegate.h"

#include <QPainter>

#include "common/widgets/peer_icons.h"

namespace {

constexpr int kIconBox = 20;
constexpr int kGap = 8;
constexpr QRgb kAccent = 0xFF489DFA;

}  // namespace

AccessibleRowDelegate::AccessibleRowDelegate(RowAt rowAt, Look look, QObject* parent)
    : QStyledItemDelegate(parent), rowAt_(std::move(rowAt)), look_(std::move(look)) {}

QSize AccessibleRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), kRowHeight};
}

void AccessibleRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const my_group::AccessibleRow* row = rowAt_(index);
  // An index without a row paints nothing; returning before save() keeps the painter's saves and
  // restores paired.
  if (!row) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect rect = option.rect;
  if (row->selected) painter->fillRect(rect, look_.highlight);
  painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), look_.separator);

  const QRect icon(rect.left() + kGap, rect.top() + (rect.height() - kIconBox) / 2, kIconBox, kIconBox);
  if (row->isDeviceGroup) {
    const QPixmap glyph = icon_font::glyph("DeviceGroup", 0xE623, 19, QColor::fromRgba(kAccent));
    painter->drawPixmap(icon.left() + (kIconBox - 19) / 2, icon.top() + (kIconBox - 19) / 2, glyph);
  } else {
    painter->setPen(Qt::NoPen);
    painter->setBrush(row->circle);
    painter->drawEllipse(icon);
    QFont initial = option.font;
    initial.setPixelSize(11);
    painter->setFont(initial);
    painter->setPen(Qt::white);
    painter->drawText(icon, Qt::AlignCenter, row->initial);
  }

  QFont font = option.font;
  font.setPixelSize(14);
  painter->setFont(font);
  const QFontMetrics metrics(font);
  int badgeWidth = 0;
  QFont badgeFont = font;
  badgeFont.setPixelSize(10);
  if (row->me) badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(look_.me) + 8;
  // In a row 148 wide from 0 the icon covers 8 to 27, so the text starts at 36 and is 147 - 27 -
  // 16 = 104 wide, which leaves a gap of 8 at the right. A badge 24 wide lowers the label's room
  // to 104 - 28 = 76.
  QRect text(icon.right() + 1 + kGap, rect.top(), rect.right() - icon.right() - 2 * kGap, rect.height());
  const int room = text.width() - (badgeWidth ? badgeWidth + 4 : 0);
  const QString label = metrics.elidedText(row->label, Qt::ElideRight, room);
  painter->setPen(option.palette.color(QPalette::Text));
  painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, label);
  if (row->me) {
    // Placed after the label as elided, so a long name cannot push the badge out of the row.
    const QRect badge(text.left() + metrics.horizontalAdvance(label) + 4, rect.center().y() - 8, badgeWidth, 16);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgba(kAccent));
    painter->drawRoundedRect(badge, 4, 4);
    painter->setFont(badgeFont);
    painter->setPen(Qt::white);
    painter->drawText(badge, Qt::AlignCenter, look_.me);
  }
  painter->restore();
}
