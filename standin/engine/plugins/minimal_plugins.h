#pragma once
// Plug-ins registered for their names and channels whose every method is answered as not implemented here:
// drag-and-drop target, local database and video player.
#include "engine/plugins/channel_plugin.h"

namespace engine {

template <const char* Name, const char* Channel>
class UnimplementedPlugin : public ChannelPlugin {
 public:
  static constexpr const char* kName = Name;
  explicit UnimplementedPlugin(PluginRegistrar& registrar) : ChannelPlugin(registrar, Channel) {}

 protected:
  void handle(const MethodCall&, const MethodResult& result) override { result.notImplemented(); }
};

namespace plugin_names {
inline constexpr char kDropTarget[] = "DropTargetPlugin";
inline constexpr char kLocalDatabase[] = "LocalDatabasePlugin";
inline constexpr char kVideoPlayer[] = "VideoPlayerPlugin";
inline constexpr char kDropTargetChannel[] = "drop_target";
inline constexpr char kLocalDatabaseChannel[] = "local_database";
inline constexpr char kVideoPlayerChannel[] = "video_player";
}  // namespace plugin_names

using DropTargetPlugin = UnimplementedPlugin<plugin_names::kDropTarget, plugin_names::kDropTargetChannel>;
using LocalDatabasePlugin = UnimplementedPlugin<plugin_names::kLocalDatabase, plugin_names::kLocalDatabaseChannel>;
using VideoPlayerPlugin = UnimplementedPlugin<plugin_names::kVideoPlayer, plugin_names::kVideoPlayerChannel>;

}  // namespace engine
