/*
 * Runs a window of remote-desktop tabs: it creates the tab controller, opens a page for each new
 * peer id and answers calls from other windows. Launch parameters and "new_remote_desktop" calls
 * both end in addTab, which registers the peer's connection state before the tab is added. Removal
 * comes back through the controller's callback, which drops that state and starts closing the
 * window once no tab is left. The shared remote count is brought in line with the number of tabs
 * after these changes.
 */
#include "desktop/pages/remote_tab_page.h"

#include <QDebug>
#include <QPointer>
#include <QHBoxLayout>

#include "common/common.h"
#include "common/shared_state.h"
#include "common/theme.h"
#include "common/widgets/action_icon.h"
#include "common/window_position.h"
#include "desktop/pages/kept_screen.h"
#include "desktop/pages/relative_mouse_mode_hint.h"
#include "desktop/pages/remote_page.h"
#include "desktop/pages/remote_tab_chip.h"
#include "desktop/pages/remote_tab_menu.h"
#include "desktop/pages/session_tabs_frame.h"
#include "desktop/pages/session_window_calls.h"
#include "common/widgets/dialog/close_confirm_dialog.h"
#include "desktop/widgets/desktop_tab.h"
#include "desktop/widgets/empty_window_close.h"
#include "desktop/widgets/remote_toolbar/toolbar_state.h"
#include "desktop/widgets/right_menu.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/remote_coords.h"
#include "models/state_model.h"
#include "utils/inter_window.h"
#include "utils/launch_state.h"
#include "utils/masked_secrets.h"
#include "utils/multi_window_manager.h"

namespace desktop {

using engine::EncodableValue;

namespace {

// A missing id becomes an empty string. toolbarState stays null here, and addTab has to fill it
// before the page is built.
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
  // The arguments go through maskedText first, so the raw text is not written to the log line.
  return prefix + " call " + method + " with args " + utils::maskedText(arguments) + " from window " +
         std::to_string(fromWindowId);
}

ConnectionTabPage::ConnectionTabPage(engine::Engine& window, nlohmann::json params)
    : window_(window), params_(std::move(params)) {
  setObjectName("connectionTabPage");
  controller_ = makeWindowTabController(window_, common::DesktopTabType::remoteScreen);
  shared_state::RemoteCountState::init(window_);
  shared_state::RemoteCountState::find(window_).set(1);
  windowId_ = params_.value("windowId", int64_t(0));
  fullscreenAtStart_ = params_.contains("screen_rect");
  engine::spawn(common::tryMoveToScreenAndSetFullscreen(window_, common::parseParamScreenRect(params_)));
  // Both callbacks are set before the first addTab, so that the first tab's events already reach
  // this object.
  controller_->onSelected = [this](const std::string& key) { onSelected(key); };
  controller_->onRemoved = [this](int64_t, const std::string& key) { onRemoveId(key); };
  // An id that is missing or is not a string opens no tab, and the count then keeps the 1 set
  // above until the next update.
  if (params_.contains("id") && params_["id"].is_string()) {
    addTab(params_);
    updateRemoteCount();
  }
  utils::setInterWindowHandler(window_, this, [this](std::string method, EncodableValue argument, int64_t from) {
    return handleCall(std::move(method), std::move(argument), from);
  });
  DesktopTabOptions options;
  options.selectedBorderColor = kSelectedBorderColor;
  options.tail = tabBarTail();
  options.tabBuilder = [this](const std::string& key, QWidget* icon, QWidget* label, const common::TabThemeConf&) {
    return buildChip(key, icon, label);
  };
  frame_ = fillWithTabFrame(this, window_, controller_, std::move(options), [this] { return handleWindowCloseButton(); });
}

ConnectionTabPage::~ConnectionTabPage() {
  // The controller is shared and may outlive this object, for instance while closeTab in the tab
  // menu waits for its dialog. Both callbacks capture this, so leaving them set would let a later
  // event call into a destroyed page.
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
  row->addWidget(common::addButton(window_));
  return tail;
}

RemotePage* ConnectionTabPage::page(const std::string& key) const {
  // Gives null both for an unknown key and for a widget of another type, so callers have to check
  // the result.
  return dynamic_cast<RemotePage*>(controller_->widget(key));
}

void ConnectionTabPage::addTab(const nlohmann::json& args) {
  RemotePageArgs pageArguments = pageArgs(args);
  pageArguments.toolbarState = std::make_shared<ToolbarState>(window_);
  // Copied now because pageArguments is moved into the new page below, while the id is still
  // needed for the tab.
  const std::string id = pageArguments.id;
  // Must come before the tab is added: sessionTabChip looks for this registration and would
  // otherwise build the plain chip without a menu.
  shared_state::ConnectionTypeState::init(window_, id);
  // One tab per peer id: a second request for an open peer only selects its tab, and the new
  // arguments and toolbar state are dropped.
  if (controller_->widget(id)) {
    controller_->jumpToByKey(id);
    return;
  }
  controller_->add(peerSessionTab(window_, controller_, id, desktopWindowsIcon(true), desktopWindowsIcon(false),
                                  new RemotePage(window_, std::move(pageArguments), controller_)));
}

QWidget* ConnectionTabPage::buildChip(const std::string& key, QWidget* icon, QWidget* label) {
  return sessionTabChip(window_, key, icon, label, [this, key](QPoint at) { openTabMenu(key, at); });
}

void ConnectionTabPage::openTabMenu(const std::string& key, QPoint globalPos) {
  RemotePage* remote = page(key);
  if (!remote || !remote->ffi() || !remote->ffi()->ffiModel->pi->infoReceived.get()) return;
  // The menu needs cancel before showRightMenu has returned the function that closes it. The
  // shared holder bridges that gap: it is filled after the call, and cancel does nothing while it
  // is empty.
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

void ConnectionTabPage::onSelected(const std::string& key) { showSelectedSession(window_, windowId_, *controller_, key); }

void ConnectionTabPage::onRemoveId(const std::string& key) {
  // The removed tab is no longer counted here, so 0 means that the last one has gone. Closing is
  // spawned, not awaited, and the clean-up below follows in this same call.
  if (controller_->length() == 0) engine::spawn(desktop::closeEmptyWindow(window_, windowId_, controller_));
  // Undoes the registration made in addTab, so the key does not stay registered after its tab has
  // gone.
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
  // A string argument is used as it is and anything else is dumped to JSON, so the log and the
  // handlers below work on one text form.
  const std::string text = argument.asString() ? *argument.asString() : utils::fromArgument(argument).dump();
  qInfo().noquote() << QString::fromStdString(callLogLine(method, text, fromWindowId));
  auto alive = engine::guard(this, window_);
  EncodableValue answer;
  if (method == "new_remote_desktop") {
    const nlohmann::json args = nlohmann::json::parse(text);
    // Runs before addTab, so the count passed on does not include the new tab: with two tabs open
    // it is 2, not 3.
    placeForNewTab(this, window_, windowId_, consts::WindowType::RemoteDesktop, args,
                   static_cast<int>(controller_->length()));
    addTab(args);
  } else if (auto shared = co_await alive(sessionWindowCall(window_, windowId_, controller_, method, text, false))) {
    answer = std::move(*shared);
  }
  updateRemoteCount();
  co_return answer;
}

QWidget* desktopRemoteScreen(engine::Engine& window, const nlohmann::json& params) {
  return keptScreen<ConnectionTabPage>(window, [&] {
    // The input source is initialised and then read into the window's state before the page is
    // built, because the page's constructor may already open the first session.
    models::platformFFI(window).ffiBind().mainInitInputSource();
    state_model::stateGlobal(window).getInputSource(true);
    return new ConnectionTabPage(window, params);
  });
}

}  // namespace desktop
