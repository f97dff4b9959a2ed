#pragma once
// Package information: the application's name, identifier and version.
#include "engine/plugins/channel_plugin.h"

namespace engine {
class PackageInfoPlugin : public ChannelPlugin {
 public:
  static constexpr const char* kName = "PackageInfoPlugin";
  explicit PackageInfoPlugin(PluginRegistrar& registrar);

 protected:
  void handle(const MethodCall& call, const MethodResult& result) override;
};
}  // namespace engine
