#pragma once
// Wake lock: keeps the display awake while enabled (remembered; the stand-in system has no sleep to stop).
#include "engine/plugins/channel_plugin.h"

namespace engine {
class WakeLockPlugin : public ChannelPlugin {
 public:
  static constexpr const char* kName = "WakeLockPlugin";
  explicit WakeLockPlugin(PluginRegistrar& registrar);

 protected:
  void handle(const MethodCall& call, const MethodResult& result) override;

 private:
  bool enabled_ = false;
};
}  // namespace engine
