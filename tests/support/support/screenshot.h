#pragma once
// Pictures of widgets for the screen tests (scripts/screens.sh collects them), and how readable they are.
#include <QColor>
#include <QRect>
#include <QString>
#include <functional>
#include <source_location>
#include <string>
#include <vector>

class QImage;
class QWidget;

namespace norvane_test {

// Saves the widget as drawn now as a PNG at path; fails the test at the caller's place when it cannot.
void savePicture(QWidget& widget, const QString& path,
                 const std::source_location& where = std::source_location::current());
// Draws the widget in each look of its window (the engine above it, or in the content view of a top-level window),
// light then dark, as <name>.png and <name>-dark.png in the build's screens folder (made when missing), and fails
// the test at the caller's place for every text or icon of either picture that does not stand out enough from what
// is behind it (contrastShortfalls). The window keeps the look it had. A widget without a window fails the test
// and is drawn as it is, as <name>.png.
void saveScreen(QWidget& widget, const std::string& name,
                const std::source_location& where = std::source_location::current());
// Measures the widget in each look of its window as saveScreen does, without keeping the pictures: for a screen
// drawn elsewhere (a child process grabbed from outside) whose widgets the test hosts itself.
void expectReadable(QWidget& widget, const std::string& name,
                    const std::source_location& where = std::source_location::current());

// How well a text reads in a rectangle of a picture: the highest ratio, as `ratio` measures it, of any
// colour drawn there to the most common one (its background); 1 for a plain rectangle.
double textContrastIn(const QImage& image, const QRect& rect, const std::function<double(QColor, QColor)>& ratio);

// A text or icon of a picture that reads short of what it needs.
struct ContrastShortfall {
  std::string place;  // what it is: its kind, name and text
  QRect rect;         // where, in the picture
  double ratio = 1, needed = 1;
};
// A text or icon that contrastShortfalls measures, and what it needs.
struct TextPlace {
  std::string place;
  QRect rect;  // in root
  double needed = 1;
};
// Every shown and enabled text of a label, button, field or box, of a chat list's rows and of a transfer log's cards
// (4.5:1), and every icon of a button without a text or a small picture of a label (3:1) that nothing else covers.
std::vector<TextPlace> measuredPlaces(QWidget& root);
// Measures the measured places of root in a picture of it.
std::vector<ContrastShortfall> contrastShortfalls(QWidget& root, const QImage& picture);

}  // namespace norvane_test
