#include "support/screenshot.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <map>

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

double textContrastIn(const QImage& image, const QRect& rect, const std::function<double(QColor, QColor)>& ratio) {
  std::map<QRgb, int> counts;
  const QRect inside = rect.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000];
  }
  if (counts.empty()) return 1.0;
  const QRgb background =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  double best = 1.0;
  for (const auto& [colour, count] : counts) best = std::max(best, ratio(QColor(colour), QColor(background)));
  return best;
}

}  // namespace norvane_test
