#pragma once
// The models and pages of later parts that the start-up calls, by name; each window holds its own set.
// Until a part lands here its entry does the least the start-up needs (a placeholder page, no action).
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "common/connect.h"
#include "consts/consts.h"

namespace engine {
class Engine;
}

namespace main {

struct StartupServices {
  using Window = engine::Engine;
  // ServerModel::startService of the global session object.
  std::function<void(Window&)> startService;
  std::function<QCoro::Task<>(Window&)> abModelLoadCache;
  std::function<QCoro::Task<>(Window&)> groupModelLoadCache;
  std::function<void(Window&)> refreshCurrentUser;
  // NativeUiHandler::onEvent; true when handled.
  std::function<bool(Window&, const nlohmann::json&)> nativeUiOnEvent;
  // PeerTabModel::setShiftDown.
  std::function<void(Window&, bool)> setShiftDown;
  // ServerModel's flag of a window hidden at start.
  std::function<void(Window&, bool)> setCmHiddenAtStart;
  // Root views: DesktopTabPage, DesktopServerPage, InstallPage, and the session screens by application type.
  std::function<QWidget*(Window&)> desktopTabPage;
  std::function<QWidget*(Window&)> desktopServerPage;
  std::function<QWidget*(Window&)> installPage;
  std::function<QWidget*(Window&, const nlohmann::json& params, const std::string& appType)> sessionScreen;
  // The saved positions of the floating session controls.
  std::function<void(Window&)> loadFloatingControlPositions;
  // Deep links: what the starting link or the launch arguments asked for.
  std::function<QCoro::Task<common::LinkRequest>(Window&)> initUniLinks;
  std::function<common::LinkRequest(Window&, const QStringList&)> handleUriLink;
  std::function<void(Window&, bool handleByUi)> listenUniLinks;
  // Window positions and the active-window registry.
  std::function<QCoro::Task<>(Window&, consts::WindowType, std::optional<int64_t> windowId,
                              std::optional<std::string> peerId, std::optional<int> display)>
      restoreWindowPosition;
  std::function<void(Window&, int64_t windowId)> registerActiveWindow;
  // Run after the main window's root view is built: installs the main window's handler of calls from other
  // windows, the end-of-application listener and the subscription to later links.
  std::function<void(Window&)> startHomePage;

  // The least bodies.
  static StartupServices defaults();
};

// The window's set, made from the defaults at first use.
StartupServices& startupServices(engine::Engine& window);

}  // namespace main
