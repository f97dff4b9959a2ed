#pragma once
// Paths: the documents, application support and temporary directories, macOS style under the home folder.
#include "engine/plugins/channel_plugin.h"

namespace engine {
class PathsPlugin : public ChannelPlugin {
 public:
  static constexpr const char* kName = "PathsPlugin";
  explicit PathsPlugin(PluginRegistrar& registrar);

 protected:
  void handle(const MethodCall& call, const MethodResult& result) override;
};
}  // namespace engine
