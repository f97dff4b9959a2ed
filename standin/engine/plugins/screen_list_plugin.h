#pragma once
// Screen list query: every screen, the primary one and the cursor's point.
#include "engine/plugins/channel_plugin.h"

namespace engine {
class ScreenListPlugin : public ChannelPlugin {
 public:
  static constexpr const char* kName = "ScreenListPlugin";
  explicit ScreenListPlugin(PluginRegistrar& registrar);

 protected:
  void handle(const MethodCall& call, const MethodResult& result) override;
};
}  // namespace engine
