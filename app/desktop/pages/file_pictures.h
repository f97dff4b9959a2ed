#pragma once
// The pictures of the file-transfer window: the assets by file name and the drive picture.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace desktop {

// An asset of assets/, drawn at size in one colour; without a colour in its own colours.
QPixmap assetPicture(const QString& file, int size = 18, const QColor& color = QColor());
// The drive picture, decoded once.
const QPixmap& drivePicture();

}  // namespace desktop
