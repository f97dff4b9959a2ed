/*
 * Starts a window as its launch arguments ask: a session window, the connection manager, the
 * install page or the main window. main records the arguments and, for most kinds, the desktop
 * type in the launch state, then awaits one start routine. Each routine runs initEnv first, which
 * reads that state, then builds its view with runApp and adjusts the native window. Their awaits
 * go through a guard made for the window.
 */
#include "main/main.h"

#include <QDebug>

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/theme.h"
#include "common/widgets/session_widgets_view.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "main/app_shell.h"
#include "main/event_handlers.h"
#include "main/startup_services.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "utils/cm_window.h"
#include "utils/launch_state.h"
#include "utils/masked_secrets.h"
#include "utils/multi_window_manager.h"
#include "utils/window_events.h"
#include "utils/window_manager.h"

namespace main {
namespace {

using consts::DesktopType;
using consts::WindowType;

void log(const QString& text) { qInfo().noquote() << text; }

using models::core;

struct SessionKind {
  DesktopType desktopType;
  const char* appType;
};

// Only session windows have a kind; for the other types main returns without starting anything.
std::optional<SessionKind> sessionKind(WindowType type) {
  switch (type) {
    case WindowType::RemoteDesktop: return SessionKind{DesktopType::remote, "remote"};
    case WindowType::FileTransfer: return SessionKind{DesktopType::fileTransfer, "file transfer"};
    case WindowType::ViewCamera: return SessionKind{DesktopType::viewCamera, "view camera"};
    case WindowType::PortForward: return SessionKind{DesktopType::portForward, "port forward"};
    case WindowType::Terminal: return SessionKind{DesktopType::terminal, "terminal"};
    default: return std::nullopt;
  }
}

// Bad arguments do not stop the window: without a usable JSON object the parameters hold just the
// window id.
nlohmann::json windowParameters(const QString& text, int64_t windowId) {
  nlohmann::json params = nlohmann::json::object();
  if (!text.isEmpty()) {
    // With exceptions turned off, broken text gives a discarded value. That is not an object, so
    // it is logged just like valid JSON of another type, such as [1].
    auto parsed = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (parsed.is_object()) {
      params = std::move(parsed);
    } else {
      log("multi_window: the window arguments are not a JSON object");
    }
  }
  // Written last, so a windowId inside the text cannot replace the one from the command line.
  params["windowId"] = windowId;
  return params;
}

// Gives -1 when the type is missing or not an integer; the text "2" is not converted.
long long windowTypeIndex(const nlohmann::json& params) {
  auto type = params.find("type");
  return type != params.end() && type->is_number_integer() ? type->get<long long>() : -1;
}

void onUpdateFound(engine::Engine& window, const nlohmann::json& event) {
  auto url = event.find("url");
  if (url != event.end() && url->is_string()) state_model::stateGlobal(window).updateUrl.set(url->get<std::string>());
}

QCoro::Task<> handleUpdateEvent(engine::Engine& window, nlohmann::json event) {
  onUpdateFound(window, event);
  co_return;
}

// A failure here counts as no link, so the main window still comes up and runMainApp goes on to
// try the launch arguments.
QCoro::Task<common::LinkRequest> initialLink(engine::Engine& window) {
  try {
    co_return co_await startupServices(window).initUniLinks(window);
  } catch (const std::exception& error) {
    log(QString("initUniLinks failed: ") + error.what());
    co_return common::LinkRequest::none;
  }
}

std::optional<std::string> textParam(const nlohmann::json& params, const char* key) {
  auto it = params.find(key);
  return it != params.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
}

// Only JSON integers count: both 1.0 and "1" give nullopt.
std::optional<int> intParam(const nlohmann::json& params, const char* key) {
  auto it = params.find(key);
  return it != params.end() && it->is_number_integer() ? std::optional<int>(it->get<int>()) : std::nullopt;
}

}  // namespace

std::string getWindowName(engine::Engine& window) { return common::getWindowName(window, std::nullopt); }

QCoro::Task<> main(engine::Engine& window, QStringList args) {
  auto alive = engine::guard(window);
  log("launch args: " + utils::maskedArguments(args).join(", "));
  utils::LaunchState& state = utils::launchState(window);
  // Kept unmasked, unlike the logged copy, because runMainApp looks for a link in them later.
  state.kBootArgs = args;
  if (!args.isEmpty() && args[0] == "multi_window") {
    bool isNumber = false;
    // value gives an empty string past the end of the list, so a lone "multi_window" fails the
    // conversion and ends on the next line.
    int64_t windowId = args.value(1).toLongLong(&isNumber);
    if (!isNumber) co_return;  // like an unknown window type: nothing starts
    state.currentWindowId = windowId;
    state_model::stateGlobal(window).windowId = windowId;
    nlohmann::json params = windowParameters(args.value(2), windowId);
    WindowType type = consts::windowTypeFromIndex(windowTypeIndex(params));
    state.currentWindowType = type;
    if (auto kind = sessionKind(type)) {
      // Must be set before runMultiWindow, since its initEnv registers the theme and language
      // handlers by desktop type.
      state.currentDesktopType = kind->desktopType;
      co_await alive(runMultiWindow(window, params, kind->appType));
    }
    co_return;
  }
  if (!args.isEmpty() && args[0] == "--cm") {
    log("--cm started");
    state.currentDesktopType = DesktopType::cm;
    // A close request goes to the window's close steps.
    co_await alive(utils::WindowManager(window).setPreventClose(true));
    co_await alive(runConnectionManagerScreen(window));
    co_return;
  }
  // Accepted at any position, while multi_window and --cm count only as the first argument.
  if (args.contains("--install")) {
    co_await alive(runInstallPage(window));
    co_return;
  }
  state.currentDesktopType = DesktopType::main;
  co_await alive(utils::WindowManager(window).setPreventClose(true));
  co_await alive(common::disableWindowMovable(window));
  co_await alive(runMainApp(window));
}

// Prepares what all start routines share. The window facts are taken from the launch state and
// handed over before init, so changing that state afterwards does not update them. The global FFI
// is set up before the registry is searched for it.
QCoro::Task<> initEnv(engine::Engine& window, std::string appType) {
  auto alive = engine::guard(window);
  auto& ffi = models::platformFFI(window);
  const utils::LaunchState& state = utils::launchState(window);
  models::PlatformFFI::WindowFacts facts;
  facts.isConnectionManager = state.currentDesktopType == DesktopType::cm;
  facts.windowId = state.currentWindowId;
  ffi.setWindowFacts(facts);
  co_await alive(ffi.init(appType));
  models::initGlobalFFI(window);
  widgets::installSessionWidgets(window.registry().find<models::FFI>());
  registerEventHandlers(window);
  co_await alive(common::updateSystemWindowTheme(window));
}

// Works in stages: environment, services and caches, the view, and last the position and
// visibility. The show call waits until the position is restored and a launch link has been looked
// for, because a session request hides the window instead.
QCoro::Task<> runMainApp(engine::Engine& window) {
  auto alive = engine::guard(window);
  co_await alive(initEnv(window, "main"));
  common::checkUpdate(window);
  co_await alive(core(window).mainCheckConnectStatus());
  StartupServices& services = startupServices(window);
  services.startService(window);
  // Spawned rather than awaited, so start-up does not wait for the plugins.
  engine::spawn(core(window).pluginSyncUi("main"));
  engine::spawn(core(window).pluginListReload());
  // A QCoro task begins to run when it is called, so the two caches load side by side. The awaits
  // below only wait for their ends, and the user is refreshed after both.
  QCoro::Task<> abCache = services.abModelLoadCache(window);
  QCoro::Task<> groupCache = services.groupModelLoadCache(window);
  co_await alive(std::move(abCache));
  co_await alive(std::move(groupCache));
  services.refreshCurrentUser(window);

  // The home builder is handed on to the RefreshWrapper, so it captures a pointer by value and
  // nothing from this coroutine's frame.
  engine::Engine* w = &window;
  runApp(window, common::appName(window), [w] { return startupServices(*w).desktopTabPage(*w); },
         common::MyTheme::currentThemeMode(window), true);
  utils::listenToWindowEvents(window);
  services.startHomePage(window);

  // Only the exact text "Y" turns this on; "y" or "true" leaves it off.
  bool onTop = core(window).mainGetBuildinOption("main-window-always-on-top") == "Y";
  utils::WindowManager manager(window);
  utils::WindowOptions options = utils::getHiddenTitleBarWindowOptions(std::nullopt, std::nullopt, false, onTop, true);
  co_await alive(manager.waitUntilReadyToShow(options));
  co_await alive(services.restoreWindowPosition(window, WindowType::Main, std::nullopt, std::nullopt, std::nullopt));
  common::LinkRequest link = co_await alive(initialLink(window));
  log(QString("initUniLinks handled: ") + (link != common::LinkRequest::none ? "true" : "false"));
  // The launch arguments are tried only if initUniLinks gave no link, so a link found there is not
  // followed by a second one.
  if (link == common::LinkRequest::none) link = services.handleUriLink(window, utils::launchState(window).kBootArgs);
  // A bare link raised the main window itself; only a session request keeps it hidden.
  if (link == common::LinkRequest::session) {
    co_await alive(manager.hide());
  } else if (link == common::LinkRequest::none) {
    co_await alive(manager.show());
    co_await alive(manager.focus());
    services.registerActiveWindow(window, 0);
  }
  // Reached from every branch above: a window hidden for a session request also gets its opacity,
  // title and resizability.
  co_await alive(manager.setOpacity(1));
  co_await alive(manager.setTitle(getWindowName(window)));
  co_await alive(common::setResizable(window, !core(window).isIncomingOnly()));
}

QCoro::Task<> runConnectionManagerScreen(engine::Engine& window) {
  auto alive = engine::guard(window);
  co_await alive(initEnv(window, "cm"));
  engine::Engine* w = &window;
  runApp(window, "", [w] { return startupServices(*w).desktopServerPage(*w); }, common::MyTheme::currentThemeMode(window));
  utils::listenToWindowEvents(window);
  std::string key = "hide_cm";
  // Only the text "true" hides the window; any other stored value shows it.
  bool hidden = co_await alive(core(window).cmGetConfig(key)) == "true";
  // Recorded before the window is hidden or shown, so the services already know the choice by
  // then.
  startupServices(window).setCmHiddenAtStart(window, hidden);
  if (hidden) {
    co_await alive(utils::hideCmWindow(window, true));
  } else {
    co_await alive(utils::showCmWindow(window, true));
  }
  co_await alive(common::setResizable(window, false));
  startupServices(window).listenUniLinks(window, false);
}

// Uses the app type "main" but starts none of the main window's services, caches or link handling.
// No stored position is restored; the window is centered as the last step.
QCoro::Task<> runInstallPage(engine::Engine& window) {
  auto alive = engine::guard(window);
  co_await alive(initEnv(window, "main"));
  engine::Engine* w = &window;
  runApp(window, "", [w] { return startupServices(*w).installPage(*w); }, common::MyTheme::currentThemeMode(window));
  utils::WindowManager manager(window);
  co_await alive(manager.waitUntilReadyToShow(utils::getHiddenTitleBarWindowOptions(800, 600, true)));
  co_await alive(manager.show());
  co_await alive(manager.focus());
  co_await alive(manager.setOpacity(1));
  co_await alive(manager.center());
}

// Shows the window as the very last step, after its view, title and any restored position are in
// place.
QCoro::Task<> runMultiWindow(engine::Engine& window, nlohmann::json params, std::string appType) {
  auto alive = engine::guard(window);
  co_await alive(initEnv(window, appType));
  std::string title = getWindowName(window);
  // The fallback 0 is not used on the way from main, which stores the id before calling this.
  int64_t windowId = utils::launchState(window).currentWindowId.value_or(0);
  utils::WindowManager manager(window, windowId);
  co_await alive(manager.setPreventClose(true));
  co_await alive(common::disableWindowMovable(window, windowId));
  utils::listenToWindowEvents(window);
  StartupServices& services = startupServices(window);
  // These texts must match the ones in sessionKind. If the spelling changed only there, remote
  // windows would skip the floating controls and restore their position without id and display.
  bool floatingControls = appType == "remote" || appType == "view camera";
  if (floatingControls) services.loadFloatingControlPositions(window);
  engine::Engine* w = &window;
  runApp(window, title, [w, params, appType] { return startupServices(*w).sessionScreen(*w, params, appType); },
         common::MyTheme::currentThemeMode(window));
  co_await alive(manager.setTitle(title));
  WindowType kind = utils::launchState(window).currentWindowType.value_or(WindowType::Unknown);
  // A terminal window restores by kind and window id alone. A remote window adds the id and
  // display from its parameters, either of which may be absent, and with a screen_rect it restores
  // nothing here.
  if (!floatingControls) {
    co_await alive(services.restoreWindowPosition(window, kind, windowId, std::nullopt, std::nullopt));
  } else if (!params.contains("screen_rect")) {
    co_await alive(
        services.restoreWindowPosition(window, kind, windowId, textParam(params, "id"), intParam(params, "display")));
  }
  co_await alive(manager.show());
}

}  // namespace main

namespace common {

QCoro::Task<> setResizable(engine::Engine& window, bool resizable) {
  co_await utils::WindowManager(window).setResizable(resizable);
}

// The main window leaves the id out, while runMultiWindow passes its own, which selects the
// matching WindowManager constructor.
QCoro::Task<> disableWindowMovable(engine::Engine& window, std::optional<int64_t> windowId) {
  utils::WindowManager manager = windowId ? utils::WindowManager(window, *windowId) : utils::WindowManager(window);
  co_await manager.setMovable(false);
}

// The handler is registered before the request goes out, so the finish event finds it in place.
// The request is sent a second later from a timer and spawned, so start-up does not wait for it. A
// custom client does neither.
void checkUpdate(engine::Engine& window) {
  if (isCustomClient(window)) return;
  engine::Engine* w = &window;
  models::platformFFI(window).registerEventHandler(
      "check_software_update_finish", "check_software_update_finish",
      [w](const nlohmann::json& event) { return main::handleUpdateEvent(*w, event); });
  engine::singleShot(&window, std::chrono::seconds(1),
                     [w] { engine::spawn(models::platformFFI(*w).ffiBind().mainGetSoftwareUpdateUrl()); });
}

}  // namespace common
