#include "desktop/pages/remote_tab_page.h"

#include <QDebug>
#include <QPointer>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/shared_state.h"
#include "common/theme.h"
#include "common/window_position.h"
#include "desktop/pages/kept_screen.h"
#include "desktop/pages/relative_mouse_mode_hint.h"
#include "desktop/pages/remote_page.h"
#include "desktop/pages/remote_tab_chip.h"
#include "desktop/pages/remote_tab_menu.h"
#include "desktop/pages/session_window_calls.h"
#include "desktop/widgets/action_icon.h"
#include "desktop/widgets/close_confirm_dialog.h"
#include "desktop/widgets/desktop_tab.h"
#include "desktop/widgets/empty_window_close.h"
#include "desktop/widgets/remote_toolbar/toolbar_state.h"
#include "desktop/widgets/right_menu.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "main/launch_state.h"
#include "main/window_manager.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/remote_coords.h"
#include "models/state_model.h"
#include "utils/masked_secrets.h"
#include "utils/inter_window.h"
#include "utils/multi_window_manager.h"

namespace desktop {

using engine::EncodableValue;

namespace {

RemotePageArgs pageArgs(const nlohmann::json& args) {
  RemotePageArgs page;
  page.id = args.value("id", "");
  page.place = displayArgsOf(args);
  page.connect = connectArgsOf(args);
  page.switchUuid = optionalOf<std::string>(args, "switch_uuid");
  return page;
}

}  // namespace

std::string callLogLine(const std::string& method, const std::string& arguments, int64_t fromWindowId,
                        const std::string& prefix) {
  return prefix + " call " + method + " with args " + utils::maskedText(arguments) + " from window " +
         std::to_string(fromWindowId);
}

ConnectionTabPage::ConnectionTabPage(engine::Engine& window, nlohmann::json params)
    : window_(window), params_(std::move(params)) {
  setObjectName("connectionTabPage");
  controller_ = makeWindowTabController(window_, DesktopTabType::remoteScreen);
  shared_state::RemoteCountState::init(window_);
  shared_state::RemoteCountState::find(window_).set(1);
  windowId_ = params_.value("windowId", int64_t(0));
  fullscreenAtStart_ = params_.contains("screen_rect");
  engine::spawn(common::tryMoveToScreenAndSetFullscreen(window_, common::parseParamScreenRect(params_)));
  controller_->onSelected = [this](const std::string& key) { onSelected(key); };
  controller_->onRemoved = [this](int64_t, const std::string& key) { onRemoveId(key); };
  if (params_.contains("id") && params_["id"].is_string()) {
    addTab(params_);
    updateRemoteCount();
  }
  utils::setInterWindowHandler(window_, this, [this](std::string method, EncodableValue argument, int64_t from) {
    return handleCall(std::move(method), std::move(argument), from);
  });
  engine::Engine* w = &window_;
  DesktopTabOptions options;
  options.labelGetter = [w](const std::string& label) { return DesktopTab::tablabelGetter(*w, label); };
  options.selectedBorderColor = kSelectedBorderColor;
  options.tail = tabBarTail();
  options.tabBuilder = [this](const std::string& key, QWidget* icon, QWidget* label, const TabThemeConf&) {
    return buildChip(key, icon, label);
  };
  options.onWindowCloseButton = [this] { return handleWindowCloseButton(); };
  frame_ = new DesktopTab(window_, controller_, std::move(options));
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame_);
}

ConnectionTabPage::~ConnectionTabPage() {
  controller_->onSelected = nullptr;
  controller_->onRemoved = nullptr;
}

QWidget* ConnectionTabPage::tabBarTail() {
  auto tail = new QWidget;
  auto row = new QHBoxLayout(tail);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  relativeMouseModeHint_ = new RelativeMouseModeHint(window_, controller_);
  row->addWidget(relativeMouseModeHint_, 0, Qt::AlignVCenter);
  row->addWidget(addButton(window_));
  return tail;
}

RemotePage* ConnectionTabPage::page(const std::string& key) const {
  return dynamic_cast<RemotePage*>(controller_->widget(key));
}

void ConnectionTabPage::addTab(const nlohmann::json& args) {
  RemotePageArgs pageArguments = pageArgs(args);
  pageArguments.toolbarState = std::make_shared<ToolbarState>(window_);
  const std::string id = pageArguments.id;
  shared_state::ConnectionTypeState::init(window_, id);
  if (controller_->widget(id)) {
    controller_->jumpToByKey(id);
    return;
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
  tab.page = new RemotePage(window_, std::move(pageArguments), controller_);
  controller_->add(std::move(tab));
}

QWidget* ConnectionTabPage::buildChip(const std::string& key, QWidget* icon, QWidget* label) {
  return sessionTabChip(window_, key, icon, label, [this, key](QPoint at) { openTabMenu(key, at); });
}

void ConnectionTabPage::openTabMenu(const std::string& key, QPoint globalPos) {
  RemotePage* remote = page(key);
  if (!remote || !remote->ffi() || !remote->ffi()->ffiModel->pi->infoReceived.get()) return;
  auto closer = std::make_shared<std::function<void()>>();
  auto cancel = [closer] {
    if (*closer) (*closer)();
  };
  *closer = tabbar_widget::showRightMenu(
      window_, [this, key, cancel] { return remoteTabMenu(*this, key, cancel); }, globalPos);
}

void ConnectionTabPage::updateRemoteCount() {
  shared_state::RemoteCountState::find(window_).set(static_cast<int>(controller_->length()));
}

void ConnectionTabPage::onSelected(const std::string& key) {
  if (RemotePage* remote = page(key)) {
    models::PlatformFFI& platform = models::platformFFI(window_);
    const QUuid session = remote->sessionId();
    engine::spawn(platform.ffiBind().setCurSessionId(session));
  }
  const std::string title = common::getWindowNameWithId(window_, key, std::nullopt);
  engine::spawn(main::WindowManager(window_, windowId_).setTitle(title));
  try {
    shared_state::UnreadChatCountState.find(window_, key).set(0);
  } catch (const std::out_of_range&) {
  }
}

void ConnectionTabPage::onRemoveId(const std::string& key) {
  if (controller_->length() == 0) engine::spawn(desktop::closeEmptyWindow(window_, windowId_, controller_));
  shared_state::ConnectionTypeState::remove(window_, key);
  state_model::stateGlobal(window_).relativeMouseModeState.remove(key);
  updateRemoteCount();
}

QCoro::Task<bool> ConnectionTabPage::handleWindowCloseButton() {
  auto alive = engine::guard(this, window_);
  const bool mayClose = co_await alive(closeSessionTabs(window_, controller_));
  co_return mayClose;
}

QCoro::Task<EncodableValue> ConnectionTabPage::handleCall(std::string method, EncodableValue argument,
                                                         int64_t fromWindowId) {
  const std::string text = argument.asString() ? *argument.asString() : utils::fromArgument(argument).dump();
  qInfo().noquote() << QString::fromStdString(callLogLine(method, text, fromWindowId));
  auto alive = engine::guard(this, window_);
  EncodableValue answer;
  bool counts = true;
  if (method == "new_remote_desktop") {
    const nlohmann::json args = nlohmann::json::parse(text);
    const int before = static_cast<int>(controller_->length());
    const std::string id = args.value("id", "");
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
        co_await alive(common::setNewConnectWindowFrame(*w, windowId, id, before, consts::WindowType::RemoteDesktop,
                                                        display, rect));
        co_await alive(common::windowOnTop(*w, windowId));
      }(w, windowId, id, before, display, rect));
    });
    addTab(args);
  } else if (method == "onDestroy") {
    controller_->onRemoved = nullptr;
    controller_->clear();
    controller_->onRemoved = [this](int64_t, const std::string& key) { onRemoveId(key); };
  } else if (method == "rebuild") {
    common::reloadCurrentWindow(window_);
  } else if (method == "active_session") {
    counts = false;
    const bool found = controller_->jumpToByKey(text);
    if (found) co_await alive(common::windowOnTop(window_, windowId_));
    co_return found;
  } else if (method == "active_display_session") {
    counts = false;
    const nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
    const bool found = args.is_object() &&
                       controller_->jumpToByKeyAndDisplay(args.value("id", ""), args.value("display", 0));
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
  if (counts) updateRemoteCount();
  co_return answer;
}

QWidget* desktopRemoteScreen(engine::Engine& window, const nlohmann::json& params) {
  return keptScreen<ConnectionTabPage>(window, [&] {
    models::platformFFI(window).ffiBind().mainInitInputSource();
    state_model::stateGlobal(window).getInputSource(true);
    return new ConnectionTabPage(window, params);
  });
}

}  // namespace desktop
