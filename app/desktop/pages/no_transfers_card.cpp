/*
 * Builds a placeholder with a tinted picture above a line of text, and paints the rounded
 * background behind them. The constructor sets the contents and their colour once, while
 * paintEvent looks up the card colour at each paint.
 */
#include "desktop/pages/no_transfers_card.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/theme.h"
#include "desktop/pages/file_pictures.h"
#include "common/widgets/tabbar_theme.h"

namespace desktop {

NoTransfersCard::NoTransfersCard(engine::Engine& window, QWidget* parent) : QWidget(parent), window_(window) {
  setObjectName("noTransfers");
  const QColor label = common::MyTheme::tabbar(window_).unselectedTextColor;
  auto layout = new QVBoxLayout(this);
  // This stretch and the equal one at the end share the spare height, which keeps picture and text
  // in the middle.
  layout->addStretch(1);
  auto picture = new QLabel;
  picture->setObjectName("noTransfersPicture");
  picture->setPixmap(assetPicture("transfer.svg", 40, label));
  picture->setAlignment(Qt::AlignCenter);
  layout->addWidget(picture);
  auto text = new QLabel(QString::fromStdString(common::translate(window_, "No transfers in progress")));
  text->setObjectName("noTransfersText");
  // Plain text keeps any markup characters in a translation from being interpreted.
  text->setTextFormat(Qt::PlainText);
  text->setAlignment(Qt::AlignCenter);
  QFont font = text->font();
  // Relative to the inherited size, so 10 points become 12.
  font.setPointSizeF(font.pointSizeF() * 1.2);
  text->setFont(font);
  QPalette colours = text->palette();
  colours.setColor(QPalette::WindowText, label);
  text->setPalette(colours);
  layout->addWidget(text);
  layout->addStretch(1);
}

// The area outside the rounded corners is left unpainted, so the parent shows through there.
void NoTransfersCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  painter.fillPath(shape, common::MyTheme::themeOf(common::MyTheme::currentThemeMode(window_)).card);
}

}  // namespace desktop
