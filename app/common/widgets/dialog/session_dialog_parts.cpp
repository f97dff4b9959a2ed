#include "common/widgets/dialog/session_dialog_parts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include "common/custom_alert_dialog.h"
#include "common/theme.h"
#include "common/warning_title.h"
#include "engine/reactive_view.h"

namespace dialog {

namespace {

QIcon passwordIcon() {
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(common::MyTheme::lightTheme().accent, 2));
  painter.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
  painter.drawArc(QRectF(8, 4, 8, 12), 0, 180 * 16);
  return QIcon(pixmap);
}

}  // namespace

std::string sessionTag(const QUuid& sessionId) { return sessionId.toString(QUuid::WithoutBraces).toStdString(); }

void iconTitleRow(engine::ViewBuilder& ui, TitleIcon icon, const QString& title) {
  if (icon == TitleIcon::warning) return common::warningTitleRow(ui, title);
  ui.row("titleRow", [&] {
    ui.add<QLabel>("icon")->setPixmap(passwordIcon().pixmap(24, 24));
    auto label = ui.add<QLabel>("title");
    label->setText(title);
    label->setStyleSheet("font-size: 20px;");
  });
}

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

QIcon closeIcon() { return QApplication::style()->standardIcon(QStyle::SP_DialogCloseButton); }
QIcon doneIcon() { return QApplication::style()->standardIcon(QStyle::SP_DialogOkButton); }

void cancelAndOkWithIcons(engine::ViewBuilder& ui, engine::Engine& window, std::function<void()> cancel,
                          std::function<void()> ok) {
  common::dialogButton(ui, window, "Cancel", std::move(cancel), {.icon = closeIcon(), .isOutline = true});
  common::dialogButton(ui, window, "OK", std::move(ok), {.icon = doneIcon()});
}

}  // namespace dialog
