/*
 * Maps three method names to directory paths and answers with the path as text. Nothing is created
 * or checked on disk, so the caller must be ready for a directory that does not exist.
 */
#include "engine/plugins/paths_plugin.h"

#include <QCoreApplication>
#include <QDir>

#include "engine/plugins/plugin_channels.h"

namespace engine {

PathsPlugin::PathsPlugin(PluginRegistrar& registrar) : ChannelPlugin(registrar, channels::kPaths) {}

void PathsPlugin::handle(const MethodCall& call, const MethodResult& result) {
  QString home = QDir::homePath();
  QString path;
  if (call.method == "getApplicationDocumentsDirectory") {
    path = home + "/Documents";
  } else if (call.method == "getApplicationSupportDirectory") {
    path = home + "/Library/Application Support/" + QCoreApplication::organizationDomain();
  } else if (call.method == "getTemporaryDirectory") {
    path = QDir::tempPath();
  } else {
    // Returns here so that an unknown method does not also get the success answer below.
    result.notImplemented();
    return;
  }
  result.success(path.toStdString());
}

}  // namespace engine
