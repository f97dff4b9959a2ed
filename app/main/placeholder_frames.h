#pragma once
// The placeholder pages of the windows, each in the window's frame, until the real pages arrive: the main
// window's home (with its "Settings" title-bar icon), the connection manager, the install page and the
// session windows' tabs.
#include <QWidget>
#include <string>
#include <vector>

#include "common/desktop_tab_controller.h"

namespace engine {
class Engine;
}

namespace main {

// The product name over the translated title, centred.
QWidget* placeholderPage(engine::Engine& window, const std::string& title);

// A main-process window's frame of that kind with one tab.
QWidget* mainProcessFrame(engine::Engine& window, common::DesktopTabType type, const std::string& label,
                          QWidget* page);

// The frame of a session window of that application type ("remote", "file transfer", ...) with one tab
// per peer; the first peer's page is firstPage.
QWidget* sessionFrame(engine::Engine& window, const std::string& appType, const std::vector<std::string>& peers,
                      QWidget* firstPage);
// A new tab for the peer in the window's frame; the tab of a peer already there is selected.
void addSessionTab(engine::Engine& window, const std::string& peerId);

}  // namespace main
