/*
 * Supplies the small shared pieces of the session dialogs: a tag text, title rows, a description
 * label and icons. The icons are drawn with a painter at each call instead of being loaded, the
 * close and done glyphs through one common helper. The labels are added to the view builder passed
 * in, so they land in whatever row or column the caller has open.
 */
#include "common/widgets/dialog/session_dialog_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <functional>

#include "common/custom_alert_dialog.h"
#include "common/theme.h"
#include "engine/reactive_view.h"

namespace dialog {

namespace {

// A padlock: the rounded body starts at y 11, and the shackle is the upper half of an ellipse in a
// box from y 4 to 16, so its ends lie at y 10, just above the body.
QIcon passwordIcon() {
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(common::MyTheme::lightTheme().accent, 2));
  painter.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
  // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half turn, from the right end
  // over the top to the left.
  painter.drawArc(QRectF(8, 4, 8, 12), 0, 180 * 16);
  return QIcon(pixmap);
}

}  // namespace

std::string sessionTag(const QUuid& sessionId) { return sessionId.toString(QUuid::WithoutBraces).toStdString(); }

void passwordTitleRow(engine::ViewBuilder& ui, const QString& title) {
  ui.row("titleRow", [&] {
    ui.add<QLabel>("icon")->setPixmap(passwordIcon().pixmap(24, 24));
    titleText(ui, title);
    ui.stretch();
  });
}

void titleText(engine::ViewBuilder& ui, const QString& title) {
  auto label = ui.add<QLabel>("title");
  label->setText(title);
  label->setStyleSheet("font-size: 20px;");
}

// The limit is a height, not a count of characters: with a line spacing of 17 pixels and three
// lines the label gets at most 51, and further text is cut off.
void descriptionLabel(engine::ViewBuilder& ui, const std::string& key, const QString& text, int maxLines,
                      int pixelSize) {
  auto label = ui.add<QLabel>(key);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  label->setFont(font);
  label->setText(text);
  label->setMaximumHeight(QFontMetrics(font).lineSpacing() * maxLines);
}

// The head is a circle centred at x 10; the shoulders are the upper half of an ellipse, from y 11
// down to y 17.
QIcon personIcon() {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(common::MyTheme::lightTheme().accent, 1.6));
  painter.drawEllipse(QRectF(6.5, 2.5, 7, 7));
  painter.drawArc(QRectF(3, 11, 14, 12), 0, 180 * 16);
  return QIcon(pixmap);
}

namespace {

// A 16-point line glyph in the colour.
QIcon strokes(const QColor& color, const std::function<void(QPainter&)>& draw) {
  QPixmap pixmap(32, 32);
  // Makes the 32 pixels a 16 by 16 drawing area, so the glyphs below use coordinates from 0 to 16.
  // It must be set before the painter starts, which takes its scale from the pixmap.
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  draw(painter);
  return QIcon(pixmap);
}

}  // namespace

QIcon closeIcon() {
  return strokes(common::MyTheme::lightTheme().accent, [](QPainter& p) {
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
  });
}

// White strokes on a transparent ground, so the tick needs a darker button behind it to be seen.
QIcon doneIcon() {
  return strokes(Qt::white, [](QPainter& p) {
    p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4.5)}));
  });
}

}  // namespace dialog
