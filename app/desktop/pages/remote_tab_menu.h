#pragma once
// The menu of a remote tab: the toolbar switch, moving the tab to a window of its own, restart, lock and
// Ctrl+Alt+Del where the peer allows them, copying the fingerprint and closing the tab.
#include <QUuid>
#include <functional>
#include <memory>
#include <string>

#include "desktop/widgets/popup_menu.h"

class QWidget;

namespace engine {
class Engine;
}

namespace desktop {

class ConnectionTabPage;

namespace RemoteMenuEntry {
// Sends Ctrl+Alt+Del, or the lock sequence, to the peer without waiting.
void sendKeys(engine::Engine& window, QUuid sessionId, bool ctrlAltDel);
// An entry that closes the menu on the click, sends the key sequence and then calls dismiss.
std::shared_ptr<popup_menu::MenuEntryBase> insertLock(engine::Engine& window, QUuid sessionId,
                                                      std::function<void()> dismiss);
std::shared_ptr<popup_menu::MenuEntryBase> insertCtrlAltDel(engine::Engine& window, QUuid sessionId,
                                                            std::function<void()> dismiss);
}  // namespace RemoteMenuEntry

// The menu body of the tab with the key; cancel closes it. Null when the tab has no page.
QWidget* remoteTabMenu(ConnectionTabPage& tabs, const std::string& key, std::function<void()> cancel);

}  // namespace desktop
