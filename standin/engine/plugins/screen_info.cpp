/*
 * Builds screen descriptions as maps, either from Qt's screens or from a list a test has put in
 * their place. Both sources produce the same keys, so a reader of the answer cannot tell them
 * apart by shape. The replacement list is shared by the whole process and stays until it is set
 * again.
 */
#include "engine/plugins/screen_info.h"

#include <QGuiApplication>

namespace engine {
namespace {
EncodableValue rect(const QRect& r) {
  return makeMap({{"x", double(r.x())}, {"y", double(r.y())}, {"width", double(r.width())}, {"height", double(r.height())}});
}
EncodableValue rect(double x, double y, double width, double height) {
  return makeMap({{"x", x}, {"y", y}, {"width", width}, {"height", height}});
}

EncodableValue describeSpec(const ScreenSpec& s, int index) {
  return makeMap({{"name", "screen " + std::to_string(index)},
                  {"frame", rect(s.x, s.y, s.width, s.height)},
                  {"visibleFrame", rect(s.visibleX, s.visibleY, s.visibleWidth, s.visibleHeight)},
                  {"scaleFactor", s.scaleFactor}});
}

// An empty optional means the platform's screens are used; an optional holding an empty list means
// there are no screens at all.
std::optional<std::vector<ScreenSpec>>& testScreens() {
  static std::optional<std::vector<ScreenSpec>> screens;
  return screens;
}
}  // namespace

void setScreenListForTest(std::optional<std::vector<ScreenSpec>> screens) { testScreens() = std::move(screens); }

EncodableValue describeScreen(const QScreen& screen) {
  return makeMap({{"name", screen.name().toStdString()},
                  {"frame", rect(screen.geometry())},
                  {"visibleFrame", rect(screen.availableGeometry())},
                  {"scaleFactor", screen.devicePixelRatio()}});
}

EncodableValue describeScreenOf(const QWidget& window) {
  if (!testScreens()) return window.screen() ? describeScreen(*window.screen()) : EncodableValue();
  // The floating-point rectangle keeps half pixels: a window at x 0 and 101 wide has its centre at
  // 50.5.
  QPointF centre = QRectF(window.geometry()).center();
  int index = 0;
  for (const auto& s : *testScreens()) {
    // Edges count as inside, so a centre exactly on the border of two adjoining screens goes to
    // the one listed first.
    if (QRectF(s.x, s.y, s.width, s.height).contains(centre)) return describeSpec(s, index);
    ++index;
  }
  return EncodableValue();
}

EncodableValue describeAllScreens() {
  EncodableList list;
  if (testScreens()) {
    int index = 0;
    for (const auto& s : *testScreens()) {
      list.push_back(describeSpec(s, index++));
    }
    return list;
  }
  for (auto screen : QGuiApplication::screens()) list.push_back(describeScreen(*screen));
  return list;
}

}  // namespace engine
