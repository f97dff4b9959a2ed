#pragma once
// URL launcher: opens a URL with the system's handler for its scheme.
#include "engine/plugins/channel_plugin.h"

namespace engine {
class UrlLauncherPlugin : public ChannelPlugin {
 public:
  static constexpr const char* kName = "UrlLauncherPlugin";
  explicit UrlLauncherPlugin(PluginRegistrar& registrar);

 protected:
  void handle(const MethodCall& call, const MethodResult& result) override;
};
}  // namespace engine
