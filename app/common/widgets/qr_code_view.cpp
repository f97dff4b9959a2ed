/*
 * Turns a text into a QR code and paints it in a fixed square. setText encodes once and keeps the
 * result as a small image with one pixel per module; each paint only enlarges that image, so
 * repaints never encode again.
 */
#include "common/widgets/qr_code_view.h"

#include <QPainter>
#include <memory>

#include <qrencode.h>

namespace common {

namespace {

constexpr int kQuietZone = 4;

}  // namespace

QImage qrCodeImage(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M),
                                                       &QRcode_free);
  if (!code) return {};
  const int width = code->width;
  const int side = width + 2 * kQuietZone;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width; ++x) {
      // The lowest bit of each module tells dark from light.
      if (code->data[y * width + x] & 1) image.setPixel(x + kQuietZone, y + kQuietZone, qRgb(0, 0, 0));
    }
  }
  return image;
}

QrCodeView::QrCodeView(int side, QWidget* parent) : QWidget(parent) {
  setObjectName("qrCode");
  setFixedSize(side, side);
}

void QrCodeView::setText(const QString& text) {
  // A null image is encoded again even for the same text, so the first call with an empty text
  // isn't skipped.
  if (text == text_ && !modules_.isNull()) return;
  text_ = text;
  modules_ = qrCodeImage(text);
  update();
}

void QrCodeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (modules_.isNull()) return;
  // Whole pixels per module where they fit, so every module keeps one size; centred.
  const int side = std::min(width(), height());
  // A 21-module code is 29 pixels with its margins; in a side of 160 the scale is 5, so 145 pixels
  // are drawn from offset 7. A code wider than the side is shrunk to it.
  const int scale = std::max(1, side / modules_.width());
  const int drawn = scale * modules_.width() <= side ? scale * modules_.width() : side;
  const QRect target((width() - drawn) / 2, (height() - drawn) / 2, drawn, drawn);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(target, modules_);
}

}  // namespace common
