#include "engine/plugins/screen_info.h"

#include <QGuiApplication>

namespace engine {
namespace {
EncodableValue rect(const QRect& r) {
  return makeMap({{"x", double(r.x())}, {"y", double(r.y())}, {"width", double(r.width())}, {"height", double(r.height())}});
}
}  // namespace

EncodableValue describeScreen(const QScreen& screen) {
  return makeMap({{"name", screen.name().toStdString()},
                  {"frame", rect(screen.geometry())},
                  {"visibleFrame", rect(screen.availableGeometry())},
                  {"scaleFactor", screen.devicePixelRatio()}});
}

EncodableValue describeAllScreens() {
  EncodableList list;
  for (auto screen : QGuiApplication::screens()) list.push_back(describeScreen(*screen));
  return list;
}

}  // namespace engine
