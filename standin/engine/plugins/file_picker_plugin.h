#pragma once
// File picker: open-file, open-files, directory and save-path dialogs; a cancelled dialog answers null.
#include "engine/plugins/channel_plugin.h"

namespace engine {
class FilePickerPlugin : public ChannelPlugin {
 public:
  static constexpr const char* kName = "FilePickerPlugin";
  explicit FilePickerPlugin(PluginRegistrar& registrar);

 protected:
  void handle(const MethodCall& call, const MethodResult& result) override;
};
}  // namespace engine
