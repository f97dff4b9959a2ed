/*
 * Turns embedded SVG assets and one inline PNG into pixmaps; a valid colour sends an asset to the
 * shared icon code, otherwise it is rendered here as it is.
 */
#include "desktop/pages/file_pictures.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "common/widgets/peer_icons.h"

namespace desktop {

namespace {

// A 200 by 200 PNG.
constexpr const char* kDrivePng = "iVBORw0KGgoAAAANSUhEUgAAAMgAAADICAYAAACtWK6eAAABgElEQVR42u3bOw0AIBBEwZOHGkoE4AOjNGCChN9MshJeuREAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAcKhc6jDbNYGYCcRMIGYCMROIQEwgAjGBCMQEIhATiEBMIAIxE4iZQMwEYiYQM4EIxAQiEBOIQEwgAjGBCMQEIhAzgZgJxEwgZgIRiAlEICYQgZhABGICEYgJRCBmAjETiJlA7Oal1pdOICYQgQhEIAIRiAlEICYQgZhABGICEYgJRCAmEIGYQARiAhGICUQgAhGIQARiAhGICUQgJhCBmMOUQMwEYiYQM4GYCUQgJhCBmEAEYgIRiAlEICYQgZgJxEwgZgIxE4iZQARiAhGICUQgJhCBmEAEYgIRiJlAzARiJhAzgQjEBCIQE4hATCACMYEIxAQiEDOBmAnE7OVAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAPjWBNB8WEkIUSIyAAAAAElFTkSuQmCC";

}  // namespace

QPixmap assetPicture(const QString& file, int size, const QColor& color) {
  if (color.isValid()) return peer_icons::icon("asset:" + file, size, color);
  QFile source(":/assets/" + file);
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  // An asset that can't be opened yields the transparent square already filled, so the caller
  // still gets a pixmap of the asked size.
  if (!source.open(QIODevice::ReadOnly)) return picture;
  QSvgRenderer renderer(source.readAll());
  QPainter painter(&picture);
  renderer.render(&painter);
  return picture;
}

const QPixmap& drivePicture() {
  // The lambda runs on the first call only, so that call must come after the GUI application
  // exists, as a QPixmap requires.
  static const QPixmap picture = [] {
    QPixmap decoded;
    decoded.loadFromData(QByteArray::fromBase64(kDrivePng), "PNG");
    return decoded.scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }();
  return picture;
}

}  // namespace desktop
