#pragma once
// Deep links: the link the program was started with; the stand-in system starts it with none.
#include "engine/plugins/channel_plugin.h"

namespace engine {
class DeepLinksPlugin : public ChannelPlugin {
 public:
  static constexpr const char* kName = "DeepLinksPlugin";
  explicit DeepLinksPlugin(PluginRegistrar& registrar);

 protected:
  void handle(const MethodCall& call, const MethodResult& result) override;
};
}  // namespace engine
