#pragma once
// Pictures of widgets for the screen tests (scripts/screens.sh collects them).
#include <QColor>
#include <QString>
#include <functional>
#include <source_location>
#include <string>

class QImage;
class QRect;
class QWidget;

namespace norvane_test {

// Saves the widget as drawn now as a PNG at path; fails the test at the caller's place when it cannot.
void savePicture(QWidget& widget, const QString& path,
                 const std::source_location& where = std::source_location::current());
// savePicture as <name>.png in the build's screens folder, which it makes when missing.
void saveScreen(QWidget& widget, const std::string& name,
                const std::source_location& where = std::source_location::current());

// How well a text reads in a rectangle of a picture: the highest ratio, as `ratio` measures it, of any
// colour drawn there to the most common one (its background); 1 for a plain rectangle.
double textContrastIn(const QImage& image, const QRect& rect, const std::function<double(QColor, QColor)>& ratio);

}  // namespace norvane_test
