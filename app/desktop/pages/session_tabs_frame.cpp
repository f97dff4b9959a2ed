/*
 * Sets up the tab frame, tab entries and window position for pages that hold peer sessions. The
 * frame and the entries share one controller, and closing a tab goes through closeTabAfterAudit.
 */
#include "desktop/pages/session_tabs_frame.h"

#include <QVBoxLayout>

#include "common/window_position.h"
#include "desktop/pages/session_window_calls.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"

namespace desktop {

DesktopTab* fillWithTabFrame(QWidget* page, engine::Engine& window, std::shared_ptr<common::DesktopTabController> controller,
                             DesktopTabOptions options, std::function<QCoro::Task<bool>()> closeButton) {
  engine::Engine* w = &window;
  // This and the next line replace whatever the caller put in these two options.
  options.labelGetter = [w](const std::string& label) { return DesktopTab::tablabelGetter(*w, label); };
  options.onWindowCloseButton = std::move(closeButton);
  auto frame = new DesktopTab(window, std::move(controller), std::move(options));
  // The page must not have a layout yet, as Qt does not replace an existing one.
  auto layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  return frame;
}

common::TabInfo peerSessionTab(engine::Engine& window, const std::shared_ptr<common::DesktopTabController>& controller,
                       const std::string& id, QIcon selectedIcon, QIcon unselectedIcon, QWidget* page) {
  common::TabInfo tab;
  tab.key = id;
  tab.label = id;
  tab.closable = true;
  tab.selectedIcon = std::move(selectedIcon);
  tab.unselectedIcon = std::move(unselectedIcon);
  // The controller keeps the tab and its close callback, so a shared pointer in the callback would
  // form a cycle.
  std::weak_ptr<common::DesktopTabController> weak = controller;
  engine::Engine* w = &window;
  tab.onClose = [w, weak, id] { engine::spawn(closeTabAfterAudit(*w, weak, id)); };
  tab.page = page;
  return tab;
}

void restoreWindowPositionLater(QObject* context, engine::Engine& window, consts::WindowType type, int64_t windowId,
                                std::optional<std::string> firstTab, std::optional<int> display) {
  engine::Engine* w = &window;
  // Everything but the engine is captured by value, because the arguments are gone when the posted
  // call runs.
  engine::post(context, [w, type, windowId, firstTab, display] {
    engine::spawn(common::restoreWindowPosition(*w, type, windowId, firstTab, display));
  });
}

}  // namespace desktop
