/*
 * Builds the main window's tab strip around one controller: the home tab goes in at construction,
 * the settings tab on request. The tail button and the opener registered for the window both end
 * in onAddSetting, which finds the controller through the window and not through a page object. An
 * incoming-only client also resizes its window when a tab is selected, to the measured home size
 * or to a fixed settings size. The destructor empties the controller and takes its registration
 * out of the window.
 */
#include "desktop/pages/desktop_tab_page.h"

#include <QDebug>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/shared_state.h"
#include "common/widgets/action_icon.h"
#include "common/widgets/material_icons.h"
#include "desktop/pages/desktop_home_page.h"
#include "desktop/pages/desktop_setting_page.h"
#include "desktop/widgets/desktop_tab.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "utils/window_manager.h"

namespace desktop {
namespace {

constexpr const char* kHomeKey = "Home";
constexpr const char* kSettingsKey = "Settings";

// The chip tints it in the colour of its state.
QIcon tabIcon(common::MaterialIcon icon) { return common::materialIcon(icon, Qt::black, 18); }

struct IncomingOnlySize {
  QSize size{280, 300};
};

// Runs as a task in which the resize completes before the resizable flag changes. The values
// travel as coroutine parameters, because the lambda object does not outlive this statement.
void sizeWindow(engine::Engine& window, QSize size, bool resizable) {
  engine::spawn([](engine::Engine* w, QSize size, bool resizable) -> QCoro::Task<> {
    auto alive = engine::guard(*w);
    utils::WindowManager manager(*w);
    co_await alive(manager.setSize(size.width(), size.height()));
    co_await alive(manager.setResizable(resizable));
  }(&window, size, resizable));
}

}  // namespace

DesktopTabPage::DesktopTabPage(engine::Engine& window, QWidget* parent) : QWidget(parent), window_(window) {
  setObjectName("desktopTabPage");
  controller_ = makeWindowTabController(window, common::DesktopTabType::main);
  shared_state::RemoteCountState::init(window);
  controller_->add(common::TabInfo{.key = kHomeKey,
                           .label = "Home",
                           .selectedIcon = tabIcon(common::MaterialIcon::homeSharp),
                           .unselectedIcon = tabIcon(common::MaterialIcon::home),
                           .closable = false,
                           .page = new DesktopHomePage(window)});
  auto& core = models::platformFFI(window).ffiBind();
  const bool incomingOnly = core.isIncomingOnly();
  // An incoming-only client gets no settings button, whatever the disable flag says.
  const bool showSettings = !incomingOnly && !core.isDisableSettings();
  if (incomingOnly) {
    // Home gets a fixed-size window that fits its content; another tab gets a larger one the user
    // can resize.
    controller_->onSelected = [w = &window](const std::string& key) {
      if (key == kHomeKey) {
        sizeWindow(*w, common::getIncomingOnlyHomeSize(*w), false);
      } else {
        sizeWindow(*w, common::getIncomingOnlySettingsSize(), true);
      }
    };
  }
  DesktopTabOptions options;
  if (showSettings) {
    options.tail = new common::ActionIcon(window, {.message = "Settings", .icon = common::Glyph::settings,
                                           .onTap = [w = &window] { onAddSetting(*w); }});
  }
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new DesktopTab(window, controller_, std::move(options)));
  setSettingsTabOpener(window, [w = &window](SettingsTabKey key) { onAddSetting(*w, key); });
}

// The tabs and the registration go with the view.
DesktopTabPage::~DesktopTabPage() {
  controller_->clear();
  // A controller registered later by another page has to stay, so the entry is removed only while
  // it is still this one.
  if (common::windowTabController(window_) == controller_) window_.registry().remove<common::DesktopTabController>();
}

void DesktopTabPage::onAddSetting(engine::Engine& window, SettingsTabKey initialPage) {
  try {
    auto controller = common::windowTabController(window);
    if (!controller) throw std::runtime_error("no tab controller");
    // With the tab open already, initialPage has no effect: the tab keeps the page it was showing.
    if (controller->widget(kSettingsKey)) {
      controller->jumpToByKey(kSettingsKey);
      return;
    }
    controller->add(common::TabInfo{.key = kSettingsKey,
                            .label = "Settings",
                            .selectedIcon = tabIcon(common::MaterialIcon::buildSharp),
                            .unselectedIcon = tabIcon(common::MaterialIcon::build),
                            .page = new DesktopSettingPage(window, initialPage)});
  } catch (const std::exception& error) {
    qWarning().noquote() << "onAddSetting failed:" << error.what();
  }
}

}  // namespace desktop

namespace common {

// Hands out a reference to the window's own stored size, so a caller can write a new measurement
// into it.
QSize& imcomingOnlyHomeSize(engine::Engine& window) { return window.global<desktop::IncomingOnlySize>().size; }

// The starting 280 by 300 gives 282 by 338.
QSize getIncomingOnlyHomeSize(engine::Engine& window) { return imcomingOnlyHomeSize(window) + QSize(2, 38); }

QSize getIncomingOnlySettingsSize() { return {768, 600}; }

}  // namespace common
