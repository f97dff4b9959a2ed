#include "desktop/pages/view_camera_tab_page.h"

#include <QDebug>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/shared_state.h"
#include "common/theme.h"
#include "common/window_position.h"
#include "desktop/pages/kept_screen.h"
#include "desktop/pages/remote_tab_chip.h"
#include "desktop/pages/remote_tab_menu.h"
#include "desktop/pages/remote_tab_page.h"
#include "desktop/pages/session_window_calls.h"
#include "desktop/pages/view_camera_page.h"
#include "desktop/widgets/action_icon.h"
#include "desktop/widgets/desktop_tab.h"
#include "desktop/widgets/empty_window_close.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "desktop/widgets/remote_toolbar/toolbar_state.h"
#include "desktop/widgets/right_menu.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "main/window_manager.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "utils/inter_window.h"
#include "utils/multi_window_manager.h"

namespace desktop {

using engine::EncodableValue;

namespace {

// Throws std::invalid_argument for a "session_id" that is not a UUID.
ViewCameraPageArgs pageArgs(const nlohmann::json& args) {
  ViewCameraPageArgs page;
  page.id = args.value("id", "");
  page.place = displayArgsOf(args);
  page.connect = connectArgsOf(args);
  page.connect.connToken = optionalOf<std::string>(args, "connToken");
  return page;
}

}  // namespace

ViewCameraTabPage::ViewCameraTabPage(engine::Engine& window, nlohmann::json params) : window_(window) {
  setObjectName("viewCameraTabPage");
  controller_ = makeWindowTabController(window_, DesktopTabType::viewCamera);
  shared_state::RemoteCountState::init(window_);
  windowId_ = params.value("windowId", int64_t(0));
  const std::optional<utils::ScreenRect> rect = common::parseParamScreenRect(params);
  openedOntoScreen_ = rect.has_value();
  if (rect) engine::spawn(common::tryMoveToScreenAndSetFullscreen(window_, rect));
  if (params.contains("id") && params["id"].is_string()) {
    controller_->onSelected = [this](const std::string& key) { onSelected(key); };
    addTab(params);
    updateRemoteCount();
  }
  controller_->onRemoved = [this](int64_t, const std::string& key) { onRemoveId(key); };
  utils::setInterWindowHandler(window_, this, [this](std::string method, EncodableValue argument, int64_t from) {
    return handleCall(std::move(method), std::move(argument), from);
  });
  if (!openedOntoScreen_) {
    engine::Engine* w = &window_;
    const int64_t windowId = windowId_;
    std::optional<std::string> first;
    if (controller_->length() > 0) first = controller_->state.get().tabs.front().key;
    const std::optional<int> display = optionalOf<int>(params, "display");
    engine::post(this, [w, windowId, first, display] {
      engine::spawn(common::restoreWindowPosition(*w, consts::WindowType::ViewCamera, windowId, first, display));
    });
  }
  engine::Engine* w = &window_;
  DesktopTabOptions options;
  options.labelGetter = [w](const std::string& label) { return DesktopTab::tablabelGetter(*w, label); };
  options.selectedBorderColor = kSelectedBorderColor;
  options.tail = addButton(window_);
  options.tabBuilder = [this](const std::string& key, QWidget* icon, QWidget* label, const TabThemeConf&) {
    return buildChip(key, icon, label);
  };
  options.onWindowCloseButton = [this] { return handleWindowCloseButton(); };
  frame_ = new DesktopTab(window_, controller_, std::move(options));
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame_);
}

ViewCameraTabPage::~ViewCameraTabPage() {
  controller_->onSelected = nullptr;
  controller_->onRemoved = nullptr;
}

ViewCameraPage* ViewCameraTabPage::page(const std::string& key) const {
  return dynamic_cast<ViewCameraPage*>(controller_->widget(key));
}

bool ViewCameraTabPage::addTab(const nlohmann::json& args) {
  ViewCameraPageArgs pageArguments;
  try {
    pageArguments = pageArgs(args);
  } catch (const std::exception& error) {
    qWarning().noquote() << "[View Camera Page] no tab:" << error.what();
    return false;
  }
  pageArguments.toolbarState = std::make_shared<ToolbarState>(window_);
  const std::string id = pageArguments.id;
  shared_state::ConnectionTypeState::init(window_, id);
  if (controller_->widget(id)) {
    controller_->jumpToByKey(id);
    return true;
  }
  TabInfo tab;
  tab.key = id;
  tab.label = id;
  tab.closable = true;
  tab.selectedIcon = desktopWindowsIcon(true);
  tab.unselectedIcon = desktopWindowsIcon(false);
  std::weak_ptr<DesktopTabController> weak = controller_;
  engine::Engine* w = &window_;
  tab.onClose = [w, weak, id] { engine::spawn(closeTabAfterAudit(*w, weak, id)); };
  tab.page = new ViewCameraPage(window_, std::move(pageArguments), controller_);
  controller_->add(std::move(tab));
  return true;
}

QWidget* ViewCameraTabPage::buildChip(const std::string& key, QWidget* icon, QWidget* label) {
  return sessionTabChip(window_, key, icon, label, [this, key](QPoint at) { openTabMenu(key, at); });
}

void ViewCameraTabPage::openTabMenu(const std::string& key, QPoint globalPos) {
  ViewCameraPage* camera = page(key);
  if (!camera || !camera->ffi()->ffiModel->pi->infoReceived.get()) return;
  auto closer = std::make_shared<std::function<void()>>();
  auto cancel = [closer] {
    if (*closer) (*closer)();
  };
  *closer = tabbar_widget::showRightMenu(window_, [this, key, cancel] { return tabMenu(key, cancel); }, globalPos);
}

QWidget* ViewCameraTabPage::tabMenu(const std::string& key, std::function<void()> cancel) {
  ViewCameraPage* camera = page(key);
  if (!camera) return nullptr;
  const QUuid sessionId = camera->sessionId();
  popup_menu::MenuEntries entries;
  entries.push_back(SessionMenuEntry::toolbarSwitch(window_, camera->toolbarState(), sessionId, cancel));
  if (controller_->length() > 1) {
    entries.push_back(SessionMenuEntry::moveTab(window_, windowId_, key, sessionId, "ViewCamera", cancel));
  }
  entries.push_back(std::make_shared<popup_menu::MenuEntryDivider>());
  entries.push_back(SessionMenuEntry::copyFingerprint(window_, key));
  entries.push_back(SessionMenuEntry::close(window_, key, controller_, cancel));
  auto body = new material_mod_popup_menu::MenuBody(popup_menu::buildItems(entries, this), cancel);
  body->setObjectName("cameraTabMenu");
  return body;
}

void ViewCameraTabPage::updateRemoteCount() {
  shared_state::RemoteCountState::find(window_).set(static_cast<int>(controller_->length()));
}

void ViewCameraTabPage::onSelected(const std::string& key) {
  if (ViewCameraPage* camera = page(key)) {
    engine::spawn(models::platformFFI(window_).ffiBind().setCurSessionId(camera->sessionId()));
  }
  engine::spawn(main::WindowManager(window_, windowId_).setTitle(common::getWindowNameWithId(window_, key, std::nullopt)));
  try {
    shared_state::UnreadChatCountState.find(window_, key).set(0);
  } catch (const std::out_of_range&) {
  }
}

void ViewCameraTabPage::onRemoveId(const std::string& key) {
  if (controller_->length() == 0) engine::spawn(closeEmptyWindow(window_, windowId_, controller_));
  shared_state::ConnectionTypeState::remove(window_, key);
  updateRemoteCount();
}

QCoro::Task<bool> ViewCameraTabPage::handleWindowCloseButton() {
  auto alive = engine::guard(this, window_);
  const bool mayClose = co_await alive(closeSessionTabs(window_, controller_));
  co_return mayClose;
}

QCoro::Task<EncodableValue> ViewCameraTabPage::handleCall(std::string method, EncodableValue argument,
                                                         int64_t fromWindowId) {
  const std::string text = argument.asString() ? *argument.asString() : utils::fromArgument(argument).dump();
  qInfo().noquote() << QString::fromStdString(callLogLine(method, text, fromWindowId, "[View Camera Page]"));
  auto alive = engine::guard(this, window_);
  EncodableValue answer;
  if (method == "new_view_camera") {
    const nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
    if (args.is_object() && args.contains("id") && args["id"].is_string()) {
      const int before = static_cast<int>(controller_->length());
      const std::string id = args["id"].get<std::string>();
      const std::optional<int> display = optionalOf<int>(args, "display");
      const std::optional<utils::ScreenRect> rect = common::parseParamScreenRect(args);
      engine::Engine* w = &window_;
      const int64_t windowId = windowId_;
      engine::post(this, [w, windowId, id, before, display, rect] {
        engine::spawn([](engine::Engine* w, int64_t windowId, std::string id, int before, std::optional<int> display,
                         std::optional<utils::ScreenRect> rect) -> QCoro::Task<> {
          auto alive = engine::guard(*w);
          state_model::StateGlobal& state = state_model::stateGlobal(*w);
          if (state.fullscreen.get()) state.setFullscreen(false);
          co_await alive(common::setNewConnectWindowFrame(*w, windowId, id, before, consts::WindowType::ViewCamera,
                                                          display, rect));
          co_await alive(common::windowOnTop(*w, windowId));
        }(w, windowId, id, before, display, rect));
      });
      if (!controller_->onSelected) controller_->onSelected = [this](const std::string& key) { onSelected(key); };
      addTab(args);
    }
  } else if (method == "onDestroy") {
    controller_->onRemoved = nullptr;
    controller_->clear();
    controller_->onRemoved = [this](int64_t, const std::string& key) { onRemoveId(key); };
  } else if (method == "rebuild") {
    common::reloadCurrentWindow(window_);
  } else if (method == "active_session") {
    const bool found = controller_->jumpToByKey(text);
    if (found) co_await alive(common::windowOnTop(window_, windowId_));
    co_return found;
  } else if (method == "active_display_session") {
    const nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
    const bool found = args.is_object() &&
                       controller_->jumpToByKeyAndDisplay(args.value("id", ""), args.value("display", 0), true);
    if (found) co_await alive(common::windowOnTop(window_, windowId_));
    co_return found;
  } else if (method == "get_remote_list") {
    co_return tabKeyList(*controller_);
  } else if (method == "get_session_id_list") {
    co_return tabSessionIdList(*controller_);
  } else if (method == "get_cached_session_data") {
    answer = cachedSessionData(window_, *controller_, text);
  } else if (method == "remote_window_coords") {
    answer = co_await alive(selectedWindowCoords(window_, windowId_, controller_));
  } else if (method == "set_fullscreen") {
    state_model::stateGlobal(window_).setFullscreen(text == "true");
  }
  updateRemoteCount();
  co_return answer;
}

QWidget* desktopViewCameraScreen(engine::Engine& window, const nlohmann::json& params) {
  return keptScreen<ViewCameraTabPage>(window, [&] {
    models::platformFFI(window).ffiBind().mainInitInputSource();
    state_model::stateGlobal(window).getInputSource(true);
    return new ViewCameraTabPage(window, params);
  });
}

}  // namespace desktop
