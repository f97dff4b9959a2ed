/*
 * Builds small pieces the screens share: tinted icons, a faded text colour, radio rows and the
 * application icon. The functions keep no state between calls, except the error logger, which
 * remembers when it last wrote so that a burst of failures gives few lines.
 */
#include "common/view_helpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSvgRenderer>

namespace common {

QPixmap ColorFilter::apply(const QPixmap& icon) const {
  // Painting detaches the copy from the shared pixel data, so the caller's icon keeps its colours.
  QPixmap tinted = icon;
  QPainter painter(&tinted);
  painter.setCompositionMode(mode);
  painter.fillRect(tinted.rect(), color);
  return tinted;
}

std::optional<ColorFilter> svgColor(std::optional<QColor> color) {
  if (!color) return std::nullopt;
  return ColorFilter{*color};
}

std::optional<QColor> disabledTextColor(const QWidget* view, bool enabled) {
  if (enabled || !view) return std::nullopt;
  QColor color = view->palette().color(QPalette::WindowText);
  color.setAlphaF(0.6f);
  return color;
}

void logFutureError(const QString& error) {
  // One clock serves all callers, so different errors within the same second are dropped too. It
  // restarts only when a line is written, so a steady stream still logs about once a second.
  static QElapsedTimer last;
  if (last.isValid() && last.elapsed() < 1000) return;
  last.start();
  qDebug().noquote() << "futureBuilder:" << error;
}

QWidget* getRadio(QWidget* title, const std::string& value, const std::string& groupValue,
                  std::function<void(const std::string&)> onChanged, bool dense) {
  auto row = new QWidget;
  auto layout = new QHBoxLayout(row);
  int margin = dense ? 2 : 8;
  layout->setContentsMargins(8, margin, 8, margin);
  layout->addWidget(title, 1);
  auto radio = new QRadioButton;
  radio->setChecked(value == groupValue);
  layout->addWidget(radio);
  // Connected after setChecked(), so building the row does not report the initial choice; being
  // unchecked is not reported either.
  QObject::connect(radio, &QRadioButton::toggled, row, [value, onChanged](bool checked) {
    if (checked && onChanged) onChanged(value);
  });
  return row;
}

QPixmap loadIcon(int size, const QString& assetsDir) {
  QString dir = assetsDir.isEmpty() ? QCoreApplication::applicationDirPath() + "/assets" : assetsDir;
  QPixmap png(dir + "/icon.png");
  // Fits inside the square and keeps the proportions: a 200 by 100 image at size 32 becomes 32 by
  // 16.
  if (!png.isNull()) return png.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPixmap svg(size, size);
  svg.fill(Qt::transparent);
  QSvgRenderer renderer(dir + "/icon.svg");
  // Without a readable SVG the result is a fully transparent square, not a null pixmap.
  if (renderer.isValid()) {
    QPainter painter(&svg);
    renderer.render(&painter);
  }
  return svg;
}

}  // namespace common
