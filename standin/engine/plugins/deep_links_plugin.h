#pragma once
// Deep links: the link the program was started with (the stand-in system takes it from the environment
// variable NORVANE_START_LINK), and later links, which a test feeds.
#include "engine/plugins/channel_plugin.h"

namespace engine {
class DeepLinksPlugin : public ChannelPlugin {
 public:
  static constexpr const char* kName = "DeepLinksPlugin";
  explicit DeepLinksPlugin(PluginRegistrar& registrar);
  ~DeepLinksPlugin() override;

  // Delivers a later link to every window's subscription.
  static void feedLink(const std::string& link);

 protected:
  void handle(const MethodCall& call, const MethodResult& result) override;
};
}  // namespace engine
