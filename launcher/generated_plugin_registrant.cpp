/*
 * Two fixed plug-in lists go through one helper, which asks the engine for a registrar under each
 * type's kName and registers the type with it.
 */
#include "generated_plugin_registrant.h"

#include "engine/plugins/custom_cursor_plugin.h"
#include "engine/plugins/deep_links_plugin.h"
#include "engine/plugins/device_info_plugin.h"
#include "engine/plugins/file_picker_plugin.h"
#include "engine/plugins/minimal_plugins.h"
#include "engine/plugins/multi_window_plugin.h"
#include "engine/plugins/package_info_plugin.h"
#include "engine/plugins/paths_plugin.h"
#include "engine/plugins/screen_list_plugin.h"
#include "engine/plugins/texture_rgba_plugin.h"
#include "engine/plugins/url_launcher_plugin.h"
#include "engine/plugins/wake_lock_plugin.h"
#include "engine/plugins/window_manager_plugin.h"
#include "engine/plugins/window_size_plugin.h"

namespace launcher {
namespace {

// The fold over the comma operator runs strictly left to right, so the order of the type list is
// the order of registration.
template <typename... Plugins>
void registerInOrder(engine::ViewController& registry) {
  (engine::registerPlugin<Plugins>(registry.registrarForPlugin(Plugins::kName)), ...);
}

}  // namespace

void RegisterGeneratedPlugins(engine::ViewController& registry) {
  using namespace engine;
  registerInOrder<DropTargetPlugin, MultiWindowPlugin, DeviceInfoPlugin, FilePickerPlugin, CustomCursorPlugin,
                  PackageInfoPlugin, PathsPlugin, ScreenListPlugin, LocalDatabasePlugin, TextureRgbaRendererPlugin,
                  DeepLinksPlugin, UrlLauncherPlugin, VideoPlayerPlugin, WakeLockPlugin, WindowManagerPlugin,
                  WindowSizePlugin>(registry);
}

// Leaves out MultiWindowPlugin, ScreenListPlugin, VideoPlayerPlugin and WindowManagerPlugin from
// the main list, and puts TextureRgbaRendererPlugin and FilePickerPlugin last. A plug-in needed in
// both kinds of window must be named in both lists.
void RegisterSubWindowPlugins(engine::ViewController& registry) {
  using namespace engine;
  registerInOrder<DropTargetPlugin, DeviceInfoPlugin, CustomCursorPlugin, PackageInfoPlugin, PathsPlugin,
                  LocalDatabasePlugin, DeepLinksPlugin, UrlLauncherPlugin, WakeLockPlugin, WindowSizePlugin,
                  TextureRgbaRendererPlugin, FilePickerPlugin>(registry);
}

}  // namespace launcher
