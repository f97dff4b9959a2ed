/*
 * Lays out and paints chat rows, either a centred day line or a bubble with its text and time.
 * rowOf_ finds the row behind an index, and a null row draws nothing. bubbleSize measures a row,
 * bubbleBox places it and drawnTexts splits it into text boxes, which both painting and the editor
 * use. The editor is a read-only label placed over the message so that its text can be selected.
 */
#include "common/widgets/chat_bubble_delegate.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <climits>

#include "common/text_contrast.h"
#include "common/theme.h"
#include "common/widgets/chat_rows.h"

namespace widgets {

namespace {

const QColor kBlueGrey(0x60, 0x7D, 0x8B);
const QColor kBubbleText(Qt::white);
constexpr int kSide = 8;      // the list's margin left and right
constexpr int kGap = 3;       // half the space between rows
constexpr int kPadding = 11;  // inside the bubble
constexpr int kTimeGap = 3;   // between the text and the time

QFont pixelFont(const QFont& base, int pixels) {
  QFont font = base;
  font.setPixelSize(pixels);
  return font;
}

QFont textFont(const QFont& base) { return pixelFont(base, 14); }
// Semi-bold: the strokes of a plain 8-pixel text are thinner than a pixel and never reach its colour.
QFont timeFont(const QFont& base) {
  QFont font = pixelFont(base, 8);
  font.setWeight(QFont::DemiBold);
  return font;
}
QFont dayFont(const QFont& base) { return pixelFont(base, 11); }

// The bubble may take 70 % of the row but at least 60 px, padding included: a row of 300 leaves
// 210 - 22 = 188 for the text, a row of 50 leaves 60 - 22 = 38.
int textWidthLimit(int rowWidth) { return std::max(60, static_cast<int>(rowWidth * 0.7)) - 2 * kPadding; }

// The text's width and height once wrapped at most limit wide.
QSize wrappedText(const QString& text, const QFont& font, int limit) {
  const QFontMetrics metrics(font);
  int widest = 0;
  // Each line is measured by itself, as horizontalAdvance does not break at a newline. The 2 px
  // extra keeps rounding from wrapping a line that just fits.
  for (const QString& line : text.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line) + 2);
  const int width = std::max(1, std::min(widest, limit));
  const QRect bounds = metrics.boundingRect(QRect(0, 0, width, INT_MAX), Qt::TextWordWrap, text);
  // Empty text still gets the height of one line.
  return {width, std::max(bounds.height(), metrics.height())};
}

// The bubble with its four corner radii (top-left, top-right, bottom-right, bottom-left).
QPainterPath bubblePath(const QRectF& r, std::array<double, 4> radii) {
  // Each corner is a curve whose control point is the rectangle's own corner, so a small radius
  // gives a nearly sharp one.
  const auto [tl, tr, br, bl] = radii;
  QPainterPath path;
  path.moveTo(r.left() + tl, r.top());
  path.lineTo(r.right() - tr, r.top());
  path.quadTo(r.topRight(), QPointF(r.right(), r.top() + tr));
  path.lineTo(r.right(), r.bottom() - br);
  path.quadTo(r.bottomRight(), QPointF(r.right() - br, r.bottom()));
  path.lineTo(r.left() + bl, r.bottom());
  path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - bl));
  path.lineTo(r.left(), r.top() + tl);
  path.quadTo(r.topLeft(), QPointF(r.left() + tl, r.top()));
  return path;
}

}  // namespace

ChatBubbleDelegate::ChatBubbleDelegate(RowOf rowOf, QObject* parent)
    : QStyledItemDelegate(parent), rowOf_(std::move(rowOf)) {
  // Gives the colours a value before the first call of showLook from outside.
  showLook(common::MyTheme::lightTheme());
}

// Sets the colours only; the caller has to repaint the view. The blue-grey is darkened as far as
// the white text needs, and the day text is shaded against the page background.
void ChatBubbleDelegate::showLook(const common::ThemeData& look) {
  blankAuthorFill_ = look.accentFill;
  authorFill_ = common::darkenedUnder(kBlueGrey, kBubbleText);
  dayText_ = common::shadedToRead(QColor(Qt::gray), look.pageBackground);
}

std::vector<ChatBubbleDelegate::DrawnText> ChatBubbleDelegate::drawnTexts(const QModelIndex& index,
                                                                          const QRect& box) const {
  const ChatRow* row = rowOf_(index);
  if (!row) return {};
  // A day has one entry and a message two, the text first and the time second; paint and
  // updateEditorGeometry index them in that order.
  if (row->kind == ChatRow::Kind::day) return {{"day", row->text, box}};
  const QRect inner = bubbleBox(*row, box).adjusted(kPadding, kPadding, -kPadding, -kPadding);
  const int time = QFontMetrics(timeFont(QFont())).height();
  // The text takes the upper part and the time the bottom line: with 40 px inside and a time 10
  // high, the text gets 27, the gap 3 and the time 10.
  return {{"message", row->text, inner.adjusted(0, 0, 0, -(kTimeGap + time))},
          {"time", row->time, inner.adjusted(0, inner.height() - time, 0, 0)}};
}

QSize ChatBubbleDelegate::bubbleSize(const ChatRow& row, int rowWidth, const QFont& base) const {
  // The size is stored in the row and looked up by width alone. The font must therefore be the
  // same in each call, as it is here with QFont(), and a row whose text changes needs its stored
  // width reset.
  if (row.sizeWidth == rowWidth) return row.size;
  const QSize text = wrappedText(row.text, textFont(base), textWidthLimit(rowWidth));
  const QFontMetrics time(timeFont(base));
  // A short message still has to hold its time, so the wider of the two sets the width.
  row.size = QSize(std::max(text.width(), time.horizontalAdvance(row.time)) + 2 * kPadding,
                   text.height() + kTimeGap + time.height() + 2 * kPadding);
  row.sizeWidth = rowWidth;
  return row.size;
}

QRect ChatBubbleDelegate::bubbleBox(const ChatRow& row, const QRect& box) const {
  const QSize size = bubbleSize(row, box.width(), QFont());
  // QRect::right() is the last pixel inside, hence the + 1. In a row from 0 to 299, a bubble 100
  // wide starts at 192 and ends at 291, which leaves the 8 px margin.
  const int x = row.mine ? box.right() - kSide - size.width() + 1 : box.left() + kSide;
  return {QPoint(x, box.top() + kGap), size};
}

QSize ChatBubbleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const ChatRow* row = rowOf_(index);
  if (!row) return {};
  // An option without a width, as before the first layout, is measured as if the row were 300
  // wide.
  const int width = option.rect.width() > 0 ? option.rect.width() : 300;
  if (row->kind == ChatRow::Kind::day) return {width, QFontMetrics(dayFont(QFont())).height() + 2 * kGap};
  // The gap counts twice, above and below; bubbleBox moves the bubble down by one of them.
  return {width, bubbleSize(*row, width, QFont()).height() + 2 * kGap};
}

void ChatBubbleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const ChatRow* row = rowOf_(index);
  if (!row) return;
  const std::vector<DrawnText> texts = drawnTexts(index, option.rect);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (row->kind == ChatRow::Kind::day) {
    painter->setFont(dayFont(QFont()));
    painter->setPen(dayText_);
    painter->drawText(texts[0].box, Qt::AlignCenter, row->text);
    // The early return needs its own restore to match the save above.
    painter->restore();
    return;
  }
  const QRect bubble = bubbleBox(*row, option.rect);
  // The 2 px corner is at the bottom right for a blank author and at the bottom left for others.
  // It follows blankAuthor, while the bubble's side of the row follows mine.
  painter->fillPath(bubblePath(bubble, row->blankAuthor ? std::array<double, 4>{8, 8, 2, 8}
                                                        : std::array<double, 4>{8, 8, 8, 2}),
                    row->blankAuthor ? blankAuthorFill_ : authorFill_);
  const Qt::Alignment side = row->blankAuthor ? Qt::AlignRight : Qt::AlignLeft;
  painter->setPen(kBubbleText);
  painter->setFont(textFont(QFont()));
  painter->drawText(texts[0].box, side | Qt::AlignTop | Qt::TextWordWrap, row->text);
  painter->setFont(timeFont(QFont()));
  painter->drawText(texts[1].box, side | Qt::AlignBottom, row->time);
  painter->restore();
}

QWidget* ChatBubbleDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
  const ChatRow* row = rowOf_(index);
  // Only messages can be selected; for a day or a missing row the view gets no editor.
  if (!row || row->kind != ChatRow::Kind::message) return nullptr;
  auto label = new QLabel(parent);
  label->setObjectName("chatSelectableText");
  label->setTextFormat(Qt::PlainText);
  label->setText(row->text);
  label->setWordWrap(true);
  // Alignment, wrapping, font and colour repeat those in paint, so the label's text lies on the
  // painted one.
  label->setAlignment((row->blankAuthor ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setStyleSheet(QString("color: %1; background: transparent;").arg(kBubbleText.name()));
  label->setFont(textFont(QFont()));
  return label;
}

void ChatBubbleDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const {
  const std::vector<DrawnText> texts = drawnTexts(index, option.rect);
  // The row may be gone by now, in which case drawnTexts is empty and the label stays where it is.
  if (!texts.empty()) editor->setGeometry(texts[0].box);
}

}  // namespace widgets
