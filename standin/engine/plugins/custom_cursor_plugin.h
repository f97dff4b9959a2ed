#pragma once
// Custom mouse cursor: cursors made from RGBA images by key, set on the engine's view.
#include <QCursor>
#include <map>

#include "engine/plugins/channel_plugin.h"

namespace engine {
class CustomCursorPlugin : public ChannelPlugin {
 public:
  static constexpr const char* kName = "CustomCursorPlugin";
  explicit CustomCursorPlugin(PluginRegistrar& registrar);

 protected:
  void handle(const MethodCall& call, const MethodResult& result) override;

 private:
  std::map<std::string, QCursor> cursors_;
};
}  // namespace engine
