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
namespace common {
class DesktopTabController;
}

namespace desktop {

class ConnectionTabPage;
class ToolbarState;

namespace RemoteMenuEntry {
// Sends Ctrl+Alt+Del, or the lock sequence, to the peer without waiting.
void sendKeys(engine::Engine& window, QUuid sessionId, bool ctrlAltDel);
// An entry that closes the menu on the click, sends the key sequence and then calls dismiss.
std::shared_ptr<popup_menu::MenuEntryBase> insertLock(engine::Engine& window, QUuid sessionId,
                                                      std::function<void()> dismiss);
std::shared_ptr<popup_menu::MenuEntryBase> insertCtrlAltDel(engine::Engine& window, QUuid sessionId,
                                                            std::function<void()> dismiss);
}  // namespace RemoteMenuEntry

// The entries the session windows' tab menus share.
namespace SessionMenuEntry {
std::shared_ptr<popup_menu::MenuEntryButton> text(const QString& text, std::function<void()> proc);
// "Hide Toolbar", or "Show Toolbar" while it is hidden: flips it, then cancel.
std::shared_ptr<popup_menu::MenuEntryBase> toolbarSwitch(engine::Engine& window, std::shared_ptr<ToolbarState> toolbar,
                                                         QUuid sessionId, std::function<void()> cancel);
// "Move tab to new window": asks the main window with "<windowId>,<key>,<sessionId>,<windowKind>", then cancel.
std::shared_ptr<popup_menu::MenuEntryBase> moveTab(engine::Engine& window, int64_t windowId, const std::string& key,
                                                   QUuid sessionId, const std::string& windowKind,
                                                   std::function<void()> cancel);
std::shared_ptr<popup_menu::MenuEntryBase> copyFingerprint(engine::Engine& window, const std::string& key);
// "Close": the close-audit step, then the tab goes unless it was cancelled.
std::shared_ptr<popup_menu::MenuEntryBase> close(engine::Engine& window, const std::string& key,
                                                 std::weak_ptr<common::DesktopTabController> controller,
                                                 std::function<void()> cancel);
}  // namespace SessionMenuEntry

// The menu body of the tab with the key; cancel closes it. Null when the tab has no page.
QWidget* remoteTabMenu(ConnectionTabPage& tabs, const std::string& key, std::function<void()> cancel);

}  // namespace desktop
