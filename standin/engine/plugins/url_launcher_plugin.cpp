/*
 * Checks a URL and, for launch, passes it to the desktop's handler. The method name is tested
 * before the argument, so an unknown method is reported as such even without a url.
 */
#include "engine/plugins/url_launcher_plugin.h"

#include <QDesktopServices>
#include <QUrl>

#include "engine/plugins/plugin_channels.h"

namespace engine {

UrlLauncherPlugin::UrlLauncherPlugin(PluginRegistrar& registrar) : ChannelPlugin(registrar, channels::kUrlLauncher) {}

void UrlLauncherPlugin::handle(const MethodCall& call, const MethodResult& result) {
  auto text = call.arguments.find("url");
  if (call.method != "canLaunch" && call.method != "launch") {
    result.notImplemented();
    return;
  }
  if (!text || !text->asString()) {
    result.error("argument", "url missing");
    return;
  }
  QUrl url(QString::fromStdString(*text->asString()), QUrl::StrictMode);
  // A relative text such as "docs/page" can be a valid QUrl, but without a scheme no handler can
  // be chosen.
  bool valid = url.isValid() && !url.scheme().isEmpty();
  if (call.method == "canLaunch") {
    result.success(valid);
  } else {
    result.success(valid && QDesktopServices::openUrl(url));
  }
}

}  // namespace engine
