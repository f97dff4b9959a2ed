#pragma once
// The pieces the session windows' tab pages (remote desktop, camera, file transfer, port forward, terminal)
// build alike: the tab bar's frame filling the page, a session tab, and the window's saved position.
#include <QIcon>
#include <QObject>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <functional>

#include <qcoro/qcorotask.h>

#include "common/desktop_tab_controller.h"
#include "consts/consts.h"
#include "desktop/widgets/desktop_tab.h"

namespace engine {
class Engine;
}

namespace desktop {

// The window's tab bar and frame over the controller's tabs, filling page; labels through the shared label
// getter, the window's close button asking closeButton.
DesktopTab* fillWithTabFrame(QWidget* page, engine::Engine& window, std::shared_ptr<common::DesktopTabController> controller,
                             DesktopTabOptions options, std::function<QCoro::Task<bool>()> closeButton);

// A closable tab of one peer (key and label the peer id) showing page; its close button runs the close-audit
// step first.
common::TabInfo peerSessionTab(engine::Engine& window, const std::shared_ptr<common::DesktopTabController>& controller,
                       const std::string& id, QIcon selectedIcon, QIcon unselectedIcon, QWidget* page);

// After a zero delay (context still there), the window's saved position for its kind.
void restoreWindowPositionLater(QObject* context, engine::Engine& window, consts::WindowType type, int64_t windowId,
                                std::optional<std::string> firstTab, std::optional<int> display);

}  // namespace desktop
