/*
 * Answers getAll from the values set on the running QCoreApplication, with the organization domain
 * serving as packageName, and reports other methods as not implemented.
 */
#include "engine/plugins/package_info_plugin.h"

#include <QCoreApplication>

#include "engine/plugins/plugin_channels.h"

namespace engine {

PackageInfoPlugin::PackageInfoPlugin(PluginRegistrar& registrar) : ChannelPlugin(registrar, channels::kPackageInfo) {}

void PackageInfoPlugin::handle(const MethodCall& call, const MethodResult& result) {
  if (call.method != "getAll") {
    result.notImplemented();
    return;
  }
  QString version = QCoreApplication::applicationVersion();
  // buildNumber is the text after the version's last dot: "1.4.2" gives "2", and a version without
  // a dot gives the whole string.
  result.success(makeMap({{"appName", QCoreApplication::applicationName().toStdString()},
                          {"packageName", QCoreApplication::organizationDomain().toStdString()},
                          {"version", version.toStdString()},
                          {"buildNumber", version.section('.', -1).toStdString()}}));
}

}  // namespace engine
