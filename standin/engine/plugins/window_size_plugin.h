#pragma once
// Window size and screen geometry: the frame of the engine's window and the screens.
#include "engine/plugins/channel_plugin.h"

namespace engine {
class WindowSizePlugin : public ChannelPlugin {
 public:
  static constexpr const char* kName = "WindowSizePlugin";
  explicit WindowSizePlugin(PluginRegistrar& registrar);

 protected:
  void handle(const MethodCall& call, const MethodResult& result) override;
};
}  // namespace engine
