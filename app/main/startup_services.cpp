#include "main/startup_services.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/common.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "engine/ui_tasks.h"
#include "main/launch_state.h"
#include "main/main.h"
#include "utils/platform_channel.h"

namespace main {
namespace {

struct WindowServices {
  StartupServices services = StartupServices::defaults();
};

QWidget* placeholderPage(engine::Engine& window, const std::string& title) {
  auto page = new QWidget;
  auto layout = new QVBoxLayout(page);
  auto name = new QLabel(QString::fromStdString(common::appName(window)));
  name->setStyleSheet("font-size: 28px; font-weight: bold;");
  auto label = new QLabel(QString::fromStdString(common::translate(window, title)));
  layout->addStretch();
  for (auto l : {name, label}) {
    l->setAlignment(Qt::AlignCenter);
    layout->addWidget(l);
  }
  layout->addStretch();
  return page;
}

QCoro::Task<> nothingAsync(engine::Engine&) { co_return; }
QCoro::Task<bool> notHandled(engine::Engine&) { co_return false; }
QCoro::Task<> noPosition(engine::Engine&, consts::WindowType, std::optional<int64_t>, std::optional<std::string>,
                         std::optional<int>) {
  co_return;
}

// Until the tab bar's closing rules arrive, closing a sub-window closes it, closing the connection manager
// hides it until the next client shows it again, and closing the main window ends the application.
void closeWindow(engine::Engine& window) {
  if (launchState(window).currentDesktopType == consts::DesktopType::cm) {
    engine::spawn(hideCmWindow(window, false));
    return;
  }
  auto id = launchState(window).currentWindowId;
  if (id) {
    engine::MethodChannel(window.appMessenger(), engine::channels::kMultiWindow)
        .invokeMethod("close", engine::makeMap({{"windowId", *id}}));
  } else {
    engine::spawn(utils::platformChannel(window).terminate());
  }
}

}  // namespace

StartupServices StartupServices::defaults() {
  StartupServices s;
  s.startService = [](Window&) {};
  s.abModelLoadCache = nothingAsync;
  s.groupModelLoadCache = nothingAsync;
  s.refreshCurrentUser = [](Window&) {};
  s.nativeUiOnEvent = [](Window&, const nlohmann::json&) { return false; };
  s.setShiftDown = [](Window&, bool) {};
  s.setCmHiddenAtStart = [](Window&, bool) {};
  s.desktopTabPage = [](Window& w) { return placeholderPage(w, "Your Desktop"); };
  s.desktopServerPage = [](Window& w) { return placeholderPage(w, "Connection Manager"); };
  s.installPage = [](Window& w) { return placeholderPage(w, "Installation"); };
  s.sessionScreen = [](Window& w, const nlohmann::json&, const std::string& appType) {
    return placeholderPage(w, appType);
  };
  s.loadFloatingControlPositions = [](Window&) {};
  s.initUniLinks = notHandled;
  s.handleUriLink = [](Window&, const QStringList&) { return false; };
  s.listenUniLinks = [](Window&, bool) {};
  s.restoreWindowPosition = noPosition;
  s.registerActiveWindow = [](Window&, int64_t) {};
  s.windowOnTop = nothingAsync;
  s.onWindowCloseRequest = closeWindow;
  return s;
}

StartupServices& startupServices(engine::Engine& window) { return window.global<WindowServices>().services; }

}  // namespace main
