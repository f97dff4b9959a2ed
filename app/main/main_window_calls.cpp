/*
 * Ties a built main window to the other windows: the callbacks keep the window's address, and the
 * user refresh looks up its service when it runs, so an entry replaced later takes effect.
 */
#include "main/main_window_calls.h"

#include "desktop/pages/main_window_handler.h"
#include "engine/engine.h"
#include "main/startup_services.h"
#include "utils/multi_window_manager.h"

namespace main {

void startMainWindowCalls(engine::Engine& window) {
  engine::Engine* w = &window;
  desktop_home_page::installMainWindowHandler(window, [w] { startupServices(*w).refreshCurrentUser(*w); });
  utils::kestrioWinManager(window).activeWindowListeners.push_back([w] { return common::onActiveWindowChanged(*w); });
  startupServices(window).listenUniLinks(window, true);
}

}  // namespace main
