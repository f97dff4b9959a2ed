#include "main/startup_services.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/global_ffi.h"
#include "common/window_position.h"
#include "desktop/pages/desktop_tab_page.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "engine/ui_tasks.h"
#include "main/launch_state.h"
#include "main/main.h"
#include "main/session_placeholder.h"
#include "main/window_manager.h"
#include "models/model.h"
#include "utils/inter_window.h"
#include "utils/multi_window_manager.h"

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

QCoro::Task<> hideSubWindow(engine::Engine& window, int64_t id) {
  co_await WindowManager(window, id).hide();
  engine::EncodableValue argument = engine::makeMap({{"id", id}});
  co_await utils::invokeWindow(window, 0, "hide", argument);
}

QCoro::Task<> hideMainWindow(engine::Engine& window) {
  co_await WindowManager(window).hide();
  co_await utils::kestrioWinManager(window).unregisterActiveWindow(0);
}

// Until the tab bar's closing rules arrive, a close button hides its window: a sub-window reports it to the
// main window, the connection manager stays hidden until the next client shows it, and the application ends
// once no window is shown.
void closeWindow(engine::Engine& window) {
  if (launchState(window).currentDesktopType == consts::DesktopType::cm) {
    engine::spawn(hideCmWindow(window, false));
    return;
  }
  auto id = launchState(window).currentWindowId;
  engine::spawn(id ? hideSubWindow(window, *id) : hideMainWindow(window));
}

}  // namespace

StartupServices StartupServices::defaults() {
  StartupServices s;
  s.startService = [](Window& w) { engine::spawn(common::globalFFI(w).serverModel->startService()); };
  s.abModelLoadCache = nothingAsync;
  s.groupModelLoadCache = nothingAsync;
  s.refreshCurrentUser = [](Window&) {};
  s.nativeUiOnEvent = [](Window&, const nlohmann::json&) { return false; };
  s.setShiftDown = [](Window&, bool) {};
  s.setCmHiddenAtStart = [](Window& w, bool hidden) { common::globalFFI(w).serverModel->hideCm = hidden; };
  s.desktopTabPage = [](Window& w) -> QWidget* { return new desktop::DesktopTabPage(w); };
  s.desktopServerPage = [](Window& w) { return placeholderPage(w, "Connection Manager"); };
  s.installPage = [](Window& w) { return placeholderPage(w, "Installation"); };
  s.sessionScreen = sessionPlaceholder;
  s.loadFloatingControlPositions = [](Window&) {};
  s.initUniLinks = common::initUniLinks;
  s.handleUriLink = [](Window& w, const QStringList& args) { return common::handleUriLinkRequest(w, args, std::nullopt); };
  s.listenUniLinks = common::listenUniLinks;
  s.restoreWindowPosition = common::restoreWindowPosition;
  s.registerActiveWindow = [](Window& w, int64_t id) { engine::spawn(utils::kestrioWinManager(w).registerActiveWindow(id)); };
  s.windowOnTop = [](Window& w) { return common::windowOnTop(w, std::nullopt); };
  s.startHomePage = [](Window&) {};  // the home page starts them itself
  s.onWindowCloseRequest = closeWindow;
  return s;
}

StartupServices& startupServices(engine::Engine& window) { return window.global<WindowServices>().services; }

}  // namespace main
