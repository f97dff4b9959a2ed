/*
 * Answers a request for the start link from the environment and pushes later links to every live
 * plug-in. Instances share one process-wide list, which the constructor and destructor keep in
 * step, so feedLink reaches no destroyed plug-in. The list has no lock.
 */
#include "engine/plugins/deep_links_plugin.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/plugins/plugin_channels.h"

namespace engine {
namespace {
constexpr const char* kStartLinkVariable = "NORVANE_START_LINK";

std::vector<DeepLinksPlugin*>& instances() {
  static std::vector<DeepLinksPlugin*> all;
  return all;
}
}  // namespace

DeepLinksPlugin::DeepLinksPlugin(PluginRegistrar& registrar) : ChannelPlugin(registrar, channels::kDeepLinks) {
  instances().push_back(this);
}

DeepLinksPlugin::~DeepLinksPlugin() {
  auto& all = instances();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void DeepLinksPlugin::feedLink(const std::string& link) {
  // Loops over the shared list itself, so no plug-in may be created or destroyed during these
  // calls.
  for (DeepLinksPlugin* plugin : instances()) plugin->channel().invokeMethod("onLink", link);
}

void DeepLinksPlugin::handle(const MethodCall& call, const MethodResult& result) {
  if (call.method == "getInitialLink") {
    const char* link = std::getenv(kStartLinkVariable);
    // An unset and an empty variable both answer null.
    result.success(link && *link ? EncodableValue(std::string(link)) : EncodableValue());
  } else {
    result.notImplemented();
  }
}

}  // namespace engine
