#pragma once
// The entry of every window: the launch forms, the environment start-up and each mode's window start-up.
#include <QStringList>
#include <optional>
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

// The window's title from its kind.
std::string getWindowName(engine::Engine& window);

}  // namespace main

namespace common {
// Registers the update event and asks the core for a newer version a second later; nothing for a custom client.
void checkUpdate(engine::Engine& window);
// The main window resizable or not.
QCoro::Task<> setResizable(engine::Engine& window, bool resizable);
// Without an id the main window, else that sub-window, is not moved by the system (the tab bar drags it).
QCoro::Task<> disableWindowMovable(engine::Engine& window, std::optional<int64_t> windowId = std::nullopt);
}  // namespace common
