#pragma once
// Device information: the computer's name, model, system and hardware identifier.
#include "engine/plugins/channel_plugin.h"

namespace engine {
class DeviceInfoPlugin : public ChannelPlugin {
 public:
  static constexpr const char* kName = "DeviceInfoPlugin";
  explicit DeviceInfoPlugin(PluginRegistrar& registrar);

 protected:
  void handle(const MethodCall& call, const MethodResult& result) override;
};
}  // namespace engine
