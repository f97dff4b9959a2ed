#include "support/screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

namespace norvane_test {

void savePicture(QWidget& widget, const QString& path, const std::source_location& where) {
  if (!widget.grab().save(path, "PNG")) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "cannot write " << path.toStdString();
  }
}

void saveScreen(QWidget& widget, const std::string& name, const std::source_location& where) {
  const QString folder = QStringLiteral(NORVANE_SCREENS_DIR);
  QDir().mkpath(folder);
  savePicture(widget, folder + "/" + QString::fromStdString(name) + ".png", where);
}

}  // namespace norvane_test
