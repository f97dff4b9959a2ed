/*
 * Answers App's queries about the screens and about the window that holds the engine's view. It
 * keeps no state: each call reads the current values from Qt.
 */
#include "engine/plugins/window_size_plugin.h"

#include <QGuiApplication>

#include "engine/plugins/plugin_channels.h"
#include "engine/plugins/screen_info.h"

namespace engine {

WindowSizePlugin::WindowSizePlugin(PluginRegistrar& registrar) : ChannelPlugin(registrar, channels::kWindowSize) {}

void WindowSizePlugin::handle(const MethodCall& call, const MethodResult& result) {
  QWidget* view = registrar().view();
  QWidget* window = view ? view->window() : nullptr;
  if (call.method == "getScreenList") {
    result.success(describeAllScreens());
  } else if (call.method == "getWindowInfo") {
    // No window is answered as a success without a value, not as an error.
    if (!window) {
      result.success();
      return;
    }
    // Excludes the window system's decoration. Units are device-independent pixels: 800 wide at
    // scaleFactor 1.5 is 1200 physical pixels.
    QRect r = window->geometry();
    result.success(makeMap({{"frame", makeMap({{"x", double(r.x())}, {"y", double(r.y())},
                                               {"width", double(r.width())}, {"height", double(r.height())}})},
                            {"scaleFactor", window->devicePixelRatioF()},
                            {"screen", describeScreenOf(*window)}}));
  } else {
    result.notImplemented();
  }
}

}  // namespace engine
