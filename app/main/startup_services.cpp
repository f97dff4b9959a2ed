/*
 * Fills the table of functions through which the start-up reaches models, pages, deep links and
 * the window registry. defaults() binds the entries, and startupServices keeps one table per
 * window, so replacing an entry changes later calls for that window alone. The model entries look
 * their model up when called, so making the table touches no model. The two cache loaders return
 * their task for the caller to await, while startService, refreshCurrentUser and
 * registerActiveWindow spawn theirs and return without a result.
 */
#include "main/startup_services.h"


#include "common/common.h"
#include "models/global_ffi.h"
#include "common/widgets/overlay/draggable.h"
#include "common/window_position.h"
#include "desktop/pages/desktop_tab_page.h"
#include "desktop/pages/file_manager_tab_page.h"
#include "desktop/pages/install_page.h"
#include "desktop/pages/port_forward_tab_page.h"
#include "desktop/pages/remote_tab_page.h"
#include "desktop/pages/server_page.h"
#include "desktop/pages/terminal_tab_page.h"
#include "desktop/pages/view_camera_tab_page.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "engine/ui_tasks.h"
#include "main/main.h"
#include "main/main_window_calls.h"
#include "main/placeholder_frames.h"
#include "main/session_placeholder.h"
#include "models/ab_model.h"
#include "models/group_model.h"
#include "models/model.h"
#include "models/peer_tab_model.h"
#include "models/server_model.h"
#include "models/user_model.h"
#include "plugin/native_ui_handler.h"
#include "utils/inter_window.h"
#include "utils/launch_state.h"
#include "utils/multi_window_manager.h"
#include "utils/window_manager.h"

namespace main {
namespace {

// Gives the window's storage a type that starts out filled: a plain StartupServices holds empty
// functions, and calling one throws std::bad_function_call.
struct WindowServices {
  StartupServices services = StartupServices::defaults();
};

}  // namespace

StartupServices StartupServices::defaults() {
  StartupServices s;
  s.startService = [](Window& w) { engine::spawn(models::globalFFI(w).serverModel->startService()); };
  s.abModelLoadCache = [](Window& w) { return models::globalFFI(w).abModel->loadCache(); };
  s.groupModelLoadCache = [](Window& w) { return models::globalFFI(w).groupModel->loadCache(); };
  s.refreshCurrentUser = [](Window& w) { engine::spawn(models::globalFFI(w).userModel->refreshCurrentUser()); };
  s.nativeUiOnEvent = [](Window& w, const nlohmann::json& e) { return plugin::NativeUiHandler::instance(w).onEvent(e); };
  s.setShiftDown = [](Window& w, bool held) { models::globalFFI(w).peerTabModel->setShiftDown(held); };
  s.setCmHiddenAtStart = [](Window& w, bool hidden) { models::globalFFI(w).serverModel->hideCm = hidden; };
  s.desktopTabPage = [](Window& w) -> QWidget* { return new desktop::DesktopTabPage(w); };
  s.desktopServerPage = [](Window& w) -> QWidget* { return new desktop::DesktopServerPage(w); };
  s.installPage = [](Window& w) -> QWidget* { return new desktop::InstallPage(w); };
  // The type is compared exactly: "remote" opens the remote screen, while "Remote" or an empty
  // type ends at the placeholder that lists the peers.
  s.sessionScreen = [](Window& w, const nlohmann::json& params, const std::string& appType) {
    if (appType == "remote") return desktop::desktopRemoteScreen(w, params);
    if (appType == "port forward") return desktop::desktopPortForwardScreen(w, params);
    if (appType == "view camera") return desktop::desktopViewCameraScreen(w, params);
    if (appType == "terminal") return desktop::desktopTerminalScreen(w, params);
    if (appType == "file transfer") return desktop::desktopFileTransferScreen(w, params);
    return sessionPlaceholder(w, params, appType);
  };
  s.loadFloatingControlPositions = [](Window& w) { widgets::draggablePositions(w).load(w); };
  s.initUniLinks = common::initUniLinks;
  s.handleUriLink = [](Window& w, const QStringList& args) { return common::handleUriLinkRequest(w, args, std::nullopt); };
  s.listenUniLinks = common::listenUniLinks;
  s.restoreWindowPosition = common::restoreWindowPosition;
  s.registerActiveWindow = [](Window& w, int64_t id) { engine::spawn(utils::kestrioWinManager(w).registerActiveWindow(id)); };
  // startMainWindowCalls reads this table again: a replacement for listenUniLinks has to be in
  // place before it runs, while refreshCurrentUser is looked up at each active-window refresh.
  s.startHomePage = startMainWindowCalls;
  return s;
}

// A reference, so that assigning to an entry changes the window's own table; a change to a copy
// would not reach later calls.
StartupServices& startupServices(engine::Engine& window) { return window.global<WindowServices>().services; }

}  // namespace main
