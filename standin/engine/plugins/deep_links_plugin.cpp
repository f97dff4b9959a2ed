#include "engine/plugins/deep_links_plugin.h"

#include "engine/plugins/plugin_channels.h"

namespace engine {

DeepLinksPlugin::DeepLinksPlugin(PluginRegistrar& registrar) : ChannelPlugin(registrar, channels::kDeepLinks) {}

void DeepLinksPlugin::handle(const MethodCall& call, const MethodResult& result) {
  if (call.method == "getInitialLink") {
    result.success();
  } else {
    result.notImplemented();
  }
}

}  // namespace engine
