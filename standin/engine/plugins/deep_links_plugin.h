#pragma once
// Deep links: the link the program was started with (none on this platform's stand-in) and later links.
#include "engine/plugins/channel_plugin.h"

namespace engine {
class DeepLinksPlugin : public ChannelPlugin {
 public:
  static constexpr const char* kName = "DeepLinksPlugin";
  explicit DeepLinksPlugin(PluginRegistrar& registrar);
  // Hands a link that arrived while running to App.
  void deliverLink(const std::string& link) const;

 protected:
  void handle(const MethodCall& call, const MethodResult& result) override;
};
}  // namespace engine
