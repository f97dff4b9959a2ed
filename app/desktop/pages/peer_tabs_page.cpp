/*
 * Ties a window of peer tabs to its tab controller, its title and the calls from other windows.
 * The constructor makes the controller and its callbacks, the derived page adds its first tab, and
 * finishWindow then connects the handlers and builds the frame. Both the call handler and the
 * close button lead to virtual methods of the derived page.
 */
#include "desktop/pages/peer_tabs_page.h"

#include "common/theme.h"
#include "common/widgets/action_icon.h"
#include "desktop/pages/session_tabs_frame.h"
#include "desktop/widgets/desktop_tab.h"
#include "desktop/widgets/empty_window_close.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "utils/inter_window.h"
#include "utils/multi_window_manager.h"
#include "utils/window_manager.h"

namespace desktop {

PeerTabsPage::PeerTabsPage(engine::Engine& window, const nlohmann::json& params, common::DesktopTabType tabType,
                           std::optional<consts::WindowType> titleKind)
    : window_(window) {
  // Falls back to 0 when params has no "windowId".
  windowId_ = params.value("windowId", int64_t(0));
  controller_ = makeWindowTabController(window_, tabType);
  controller_->onSelected = [this, titleKind](const std::string& key) {
    engine::spawn(utils::WindowManager(window_, windowId_).setTitle(common::getWindowNameWithId(window_, key, titleKind)));
  };
  controller_->onRemoved = [this](int64_t, const std::string&) {
    // Removing a tab while others remain leaves the window open.
    if (controller_->length() == 0) engine::spawn(closeEmptyWindow(window_, windowId_, controller_));
  };
}

PeerTabsPage::~PeerTabsPage() {
  // The controller is shared and may outlive the page; its callbacks capture this, so they are
  // cleared here.
  controller_->onSelected = nullptr;
  controller_->onRemoved = nullptr;
}

void PeerTabsPage::finishWindow(consts::WindowType kind) {
  utils::setInterWindowHandler(window_, this, [this](std::string method, engine::EncodableValue argument, int64_t from) {
    return handleCall(std::move(method), std::move(argument), from);
  });
  restoreWindowPositionLater(this, window_, kind, windowId_, std::nullopt, std::nullopt);
  DesktopTabOptions options;
  options.tail = common::addButton(window_);
  frame_ = fillWithTabFrame(this, window_, controller_, std::move(options), [this] { return handleWindowCloseButton(); });
}

// Other method names are ignored, so a derived handleCall can pass any name on.
void PeerTabsPage::answerWindowCall(const std::string& method) {
  if (method == "onDestroy") {
    controller_->clear();
  } else if (method == "rebuild") {
    common::reloadCurrentWindow(window_);
  }
}

}  // namespace desktop
