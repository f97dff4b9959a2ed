/*
 * Answers getDeviceInfo with one map of strings, gathered afresh from QSysInfo and the machine id
 * files on each call; other methods are not implemented.
 */
#include "engine/plugins/device_info_plugin.h"

#include <QFile>
#include <QSysInfo>

#include "engine/plugins/plugin_channels.h"

namespace engine {
namespace {
std::string machineIdentifier() {
  // The first file that opens decides the answer, and the second is tried only if the first can't
  // be opened. trimmed() drops the newline that ends the file's text.
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) return QString::fromLatin1(file.readAll()).trimmed().toStdString();
  }
  // Used only when neither file opens.
  return QSysInfo::machineUniqueId().toStdString();
}
}  // namespace

DeviceInfoPlugin::DeviceInfoPlugin(PluginRegistrar& registrar) : ChannelPlugin(registrar, channels::kDeviceInfo) {}

void DeviceInfoPlugin::handle(const MethodCall& call, const MethodResult& result) {
  if (call.method != "getDeviceInfo") {
    result.notImplemented();
    return;
  }
  // computerName and hostName carry the same value, and model is a fixed text.
  result.success(makeMap({{"computerName", QSysInfo::machineHostName().toStdString()},
                          {"hostName", QSysInfo::machineHostName().toStdString()},
                          {"model", "Mac"},
                          {"arch", QSysInfo::currentCpuArchitecture().toStdString()},
                          {"osRelease", QSysInfo::prettyProductName().toStdString()},
                          {"kernelVersion", QSysInfo::kernelVersion().toStdString()},
                          {"systemGUID", machineIdentifier()}}));
}

}  // namespace engine
