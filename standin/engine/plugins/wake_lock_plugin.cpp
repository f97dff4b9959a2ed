/*
 * Stores one flag per plug-in instance, which toggle sets and isEnabled reads back.
 */
#include "engine/plugins/wake_lock_plugin.h"

#include "engine/plugins/plugin_channels.h"

namespace engine {

WakeLockPlugin::WakeLockPlugin(PluginRegistrar& registrar) : ChannelPlugin(registrar, channels::kWakeLock) {}

void WakeLockPlugin::handle(const MethodCall& call, const MethodResult& result) {
  if (call.method == "toggle") {
    auto enable = call.arguments.find("enable");
    // toggle takes the wanted state instead of flipping the old one; a missing or non-boolean
    // enable means off.
    enabled_ = enable && enable->asBool() && *enable->asBool();
    result.success();
  } else if (call.method == "isEnabled") {
    result.success(enabled_);
  } else {
    result.notImplemented();
  }
}

}  // namespace engine
