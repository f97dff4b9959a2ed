/*
 * Answers screen queries from Qt and the shared screen descriptions. A list set by a test changes
 * getAllDisplays here, while the primary display and the cursor point still come from the
 * platform.
 */
#include "engine/plugins/screen_list_plugin.h"

#include <QCursor>
#include <QGuiApplication>

#include "engine/plugins/plugin_channels.h"
#include "engine/plugins/screen_info.h"

namespace engine {

ScreenListPlugin::ScreenListPlugin(PluginRegistrar& registrar) : ChannelPlugin(registrar, channels::kScreenList) {}

void ScreenListPlugin::handle(const MethodCall& call, const MethodResult& result) {
  if (call.method == "getAllDisplays") {
    result.success(describeAllScreens());
  } else if (call.method == "getPrimaryDisplay") {
    auto screen = QGuiApplication::primaryScreen();
    // Qt has no primary screen when no screen is connected; the answer is then an empty value, not
    // an error.
    result.success(screen ? describeScreen(*screen) : EncodableValue());
  } else if (call.method == "getCursorScreenPoint") {
    QPoint p = QCursor::pos();
    result.success(makeMap({{"x", double(p.x())}, {"y", double(p.y())}}));
  } else {
    result.notImplemented();
  }
}

}  // namespace engine
