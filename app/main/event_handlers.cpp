/*
 * Binds named events to coroutines that act on this window. registerEventHandlers chooses by
 * currentDesktopType, so the launch state must be filled in before it runs.
 */
#include "main/event_handlers.h"

#include "common/theme.h"
#include "main/startup_services.h"
#include "models/platform_model.h"
#include "utils/launch_state.h"

namespace main {

// The event is taken by value, so it belongs to the coroutine and does not depend on the caller's
// copy.
QCoro::Task<> onThemeEvent(engine::Engine& window, nlohmann::json event) {
  auto dark = event.find("dark");
  if (dark == event.end() || !dark->is_string()) co_return;
  std::string name = dark->get<std::string>();
  // Any text other than light or dark selects the system mode; an event without a text was dropped
  // above and changes nothing.
  common::ThemeMode mode = name == "light" ? common::ThemeMode::light
                           : name == "dark" ? common::ThemeMode::dark
                                            : common::ThemeMode::system;
  co_await common::MyTheme::changeDarkMode(window, mode);
}

QCoro::Task<> onLanguageEvent(engine::Engine& window, nlohmann::json) { co_await common::reloadAllWindows(window); }

QCoro::Task<> onNativeUiEvent(engine::Engine& window, nlohmann::json event) {
  startupServices(window).nativeUiOnEvent(window, event);
  co_return;
}

// Handlers hold the window as a pointer, so it must outlive their registration.
void registerEventHandlers(engine::Engine& window) {
  auto& ffi = models::platformFFI(window);
  engine::Engine* w = &window;
  if (utils::launchState(window).currentDesktopType != consts::DesktopType::main) {
    ffi.registerEventHandler("theme", "theme", [w](const nlohmann::json& e) { return onThemeEvent(*w, e); });
    ffi.registerEventHandler("language", "language", [w](const nlohmann::json& e) { return onLanguageEvent(*w, e); });
  }
  ffi.registerEventHandler("native_ui", "native_ui", [w](const nlohmann::json& e) { return onNativeUiEvent(*w, e); });
}

}  // namespace main
