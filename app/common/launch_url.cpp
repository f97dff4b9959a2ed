/*
 * Checks a link and passes it, unchanged, to the window's URL launcher channel.
 */
#include "common/launch_url.h"

#include <QUrl>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"

namespace common {

bool launchWebLink(engine::Engine& window, const std::string& link) {
  QUrl url(QString::fromStdString(link), QUrl::StrictMode);
  // QUrl lowercases the scheme, so "HTTPS" passes too, while a link without a scheme is refused.
  bool web = url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
  if (!web) return false;
  engine::MethodChannel launcher(window.appMessenger(), engine::channels::kUrlLauncher);
  launcher.invokeMethod("launch", engine::makeMap({{"url", link}}));
  return true;
}

}  // namespace common
