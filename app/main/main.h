#pragma once
// The entry of every window: the launch forms, the environment start-up and each mode's window start-up.
#include <QStringList>
#include <string>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace main {

QCoro::Task<> main(engine::Engine& window, QStringList args);

QCoro::Task<> initEnv(engine::Engine& window, std::string appType);
QCoro::Task<> runMainApp(engine::Engine& window);
QCoro::Task<> runConnectionManagerScreen(engine::Engine& window);
QCoro::Task<> runInstallPage(engine::Engine& window);
QCoro::Task<> runMultiWindow(engine::Engine& window, nlohmann::json params, std::string appType);

QCoro::Task<> showCmWindow(engine::Engine& window, bool isStartup = false);
QCoro::Task<> hideCmWindow(engine::Engine& window, bool isStartup = false);

// The window's title from its kind.
std::string getWindowName(engine::Engine& window);

}  // namespace main

namespace common {
// Registers the update event and asks the core for a newer version a second later; nothing for a custom client.
void checkUpdate(engine::Engine& window);
// The session object of the window is made here; its class arrives with the session view.
void initGlobalFFI(engine::Engine& window);
}  // namespace common
