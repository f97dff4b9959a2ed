// The two cursors built into the program, drawn here and kept as PNG.
#include <QBuffer>
#include <QDebug>
#include <QPainter>
#include <QPainterPath>

#include "models/cursor_model.h"
#include "utils/image.h"

namespace models {

namespace {

// The buffer writes straight into bytes, so bytes must outlive it. The PredefinedCursor
// constructor decodes the resulting text again.
std::string base64Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toBase64().toStdString();
}

// A blue disc about 16 pixels across: translucent inside, a stronger rim and a centre dot.
QImage defaultCursorPicture() {
  QImage image(32, 32, QImage::Format_RGBA8888);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor blue(0, 133, 255);
  p.setPen(QPen(QColor(0, 133, 255, 230), 1.5));
  p.setBrush(QColor(0, 133, 255, 70));
  // The centre (16, 16) is also the hot spot that preDefaultCursor gets by halving the 32-pixel
  // sides, so the two have to change together.
  p.drawEllipse(QPointF(16, 16), 8, 8);
  p.setPen(Qt::NoPen);
  p.setBrush(blue);
  p.drawEllipse(QPointF(16, 16), 1.5, 1.5);
  return image;
}

// A red prohibition sign with a white, dark-outlined arrow over its lower right part, in a palette.
QImage forbiddenCursorPicture() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor red(216, 30, 6);
  p.setPen(QPen(red, 3));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(13, 13), 10, 10);
  p.drawLine(QPointF(6, 6), QPointF(20, 20));
  QPainterPath arrow;
  arrow.moveTo(16, 14);
  arrow.lineTo(16, 30);
  arrow.lineTo(20, 26);
  arrow.lineTo(23, 31);
  arrow.lineTo(25, 30);
  arrow.lineTo(22, 25);
  arrow.lineTo(27, 25);
  arrow.closeSubpath();
  p.setPen(QPen(QColor(30, 30, 30), 1));
  p.setBrush(Qt::white);
  p.drawPath(arrow);
  p.end();
  // QPainter cannot paint on an indexed image, so the drawing is done in ARGB32 and reduced to a
  // palette last.
  return image.convertToFormat(QImage::Format_Indexed8);
}

}  // namespace

// Decodes png64 to PNG bytes, then to image2, an RGBA copy and image. A decoding step that fails
// returns early, so cache is filled only when both the PNG and the pixel decoding worked.
PredefinedCursor::PredefinedCursor(std::string png64, std::string cursorId, std::function<double(double)> hotx,
                                   std::function<double(double)> hoty)
    : base64(std::move(png64)), id(std::move(cursorId)), hotxGetter(std::move(hotx)), hotyGetter(std::move(hoty)) {
  const QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(base64));
  image2 = QImage::fromData(png, "PNG");
  if (image2.isNull()) return;
  // The forbidden cursor's picture is saved with a palette, so its image2 is brought to RGBA here;
  // for other ids image2 keeps the format the PNG decoded to.
  if (id == "-2") image2 = image2.convertToFormat(QImage::Format_RGBA8888);
  const QImage rgba = image2.convertToFormat(QImage::Format_RGBA8888);
  const auto* bits = rgba.constBits();
  // Four bytes a pixel leave no row padding, so a 32 by 32 picture spans 4096 bytes. The span only
  // borrows rgba's buffer.
  const std::span<const uint8_t> pixels(bits, static_cast<size_t>(rgba.sizeInBytes()));
  image = image::decodePixels(pixels, rgba.width(), rgba.height(), image::PixelFormat::rgba8888);
  if (!image) {
    qWarning().noquote() << "decodeImageFromPixels failed, pre-defined cursor" << QString::fromStdString(id);
    return;
  }
  CursorData data;
  data.id = id;
  data.image = rgba;
  data.data = png;
  data.width = rgba.width();
  data.height = rgba.height();
  // Without a getter the hot spot is the top left corner, as for the forbidden cursor; the default
  // cursor's getters turn 32 into 16.
  data.hotxOrigin = data.hotx = hotxGetter ? hotxGetter(data.width) : 0;
  data.hotyOrigin = data.hoty = hotyGetter ? hotyGetter(data.height) : 0;
  cache = std::move(data);
}

namespace model {

// Drawn, encoded and decoded at the first call; later calls return the same object.
PredefinedCursor& preDefaultCursor() {
  static PredefinedCursor cursor(
      base64Png(defaultCursorPicture()), "-1", [](double w) { return w / 2; }, [](double h) { return h / 2; });
  return cursor;
}

PredefinedCursor& preForbiddenCursor() {
  static PredefinedCursor cursor(base64Png(forbiddenCursorPicture()), "-2");
  return cursor;
}

}  // namespace model
}  // namespace models
