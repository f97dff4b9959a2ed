/*
 * Runs the tabs of a window that shows peers' cameras. The constructor moves or restores the
 * window, makes the first tab when the parameters name a peer, then builds the frame around the
 * shared tab controller; later tabs arrive through handleCall as "new_view_camera". Both ways lead
 * to addTab, which keys a tab by the peer's id. The controller reports selection and removal
 * through callbacks that hold a bare this, so the destructor takes them off again. The number of
 * tabs is copied to RemoteCountState after changes, and removing the last tab starts closing the
 * window.
 */
#include "desktop/pages/view_camera_tab_page.h"

#include <QDebug>

#include "common/common.h"
#include "common/shared_state.h"
#include "common/theme.h"
#include "common/widgets/action_icon.h"
#include "common/window_position.h"
#include "desktop/pages/kept_screen.h"
#include "desktop/pages/remote_tab_chip.h"
#include "desktop/pages/remote_tab_menu.h"
#include "desktop/pages/remote_tab_page.h"
#include "desktop/pages/session_tabs_frame.h"
#include "desktop/pages/session_window_calls.h"
#include "desktop/pages/view_camera_page.h"
#include "desktop/widgets/desktop_tab.h"
#include "desktop/widgets/empty_window_close.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "desktop/widgets/remote_toolbar/toolbar_state.h"
#include "desktop/widgets/right_menu.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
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
  // A missing id becomes an empty string, but an id that is present and not a string makes value()
  // throw. addTab catches this like the other parse errors and makes no tab.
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
  controller_ = makeWindowTabController(window_, common::DesktopTabType::viewCamera);
  shared_state::RemoteCountState::init(window_);
  windowId_ = params.value("windowId", int64_t(0));
  const std::optional<utils::ScreenRect> rect = common::parseParamScreenRect(params);
  openedOntoScreen_ = rect.has_value();
  // Spawned because a constructor cannot await: the tabs below are made without waiting for the
  // move to finish.
  if (rect) engine::spawn(common::tryMoveToScreenAndSetFullscreen(window_, rect));
  if (params.contains("id") && params["id"].is_string()) {
    // Set before addTab, so that a selection made while the first tab is added is already heard.
    // Without an id in the parameters it stays unset until handleCall adds a tab.
    controller_->onSelected = [this](const std::string& key) { onSelected(key); };
    addTab(params);
    updateRemoteCount();
  }
  controller_->onRemoved = [this](int64_t, const std::string& key) { onRemoveId(key); };
  utils::setInterWindowHandler(window_, this, [this](std::string method, EncodableValue argument, int64_t from) {
    return handleCall(std::move(method), std::move(argument), from);
  });
  // A window that was given a screen rectangle goes full screen there, so restoring a stored
  // position as well would compete with that move. The key of the first tab goes along when there
  // is one; otherwise first stays empty.
  if (!openedOntoScreen_) {
    std::optional<std::string> first;
    if (controller_->length() > 0) first = controller_->state.get().tabs.front().key;
    restoreWindowPositionLater(this, window_, consts::WindowType::ViewCamera, windowId_, first,
                               optionalOf<int>(params, "display"));
  }
  DesktopTabOptions options;
  options.selectedBorderColor = kSelectedBorderColor;
  options.tail = common::addButton(window_);
  options.tabBuilder = [this](const std::string& key, QWidget* icon, QWidget* label, const common::TabThemeConf&) {
    return buildChip(key, icon, label);
  };
  frame_ = fillWithTabFrame(this, window_, controller_, std::move(options), [this] { return handleWindowCloseButton(); });
}

ViewCameraTabPage::~ViewCameraTabPage() {
  // The controller is shared and can outlive this page; a callback left in place would then run on
  // a destroyed object.
  controller_->onSelected = nullptr;
  controller_->onRemoved = nullptr;
}

// Null when no widget is found under the key or when it is of another type, so callers test the
// result before use.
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
  // A peer has one tab in this window. A second request for an open id brings that tab forward,
  // drops the new page arguments and still counts as success.
  if (controller_->widget(id)) {
    controller_->jumpToByKey(id);
    return true;
  }
  controller_->add(peerSessionTab(window_, controller_, id, desktopWindowsIcon(true), desktopWindowsIcon(false),
                                  new ViewCameraPage(window_, std::move(pageArguments), controller_)));
  return true;
}

QWidget* ViewCameraTabPage::buildChip(const std::string& key, QWidget* icon, QWidget* label) {
  return sessionTabChip(window_, key, icon, label, [this, key](QPoint at) { openTabMenu(key, at); });
}

void ViewCameraTabPage::openTabMenu(const std::string& key, QPoint globalPos) {
  ViewCameraPage* camera = page(key);
  if (!camera || !camera->ffi()->ffiModel->pi->infoReceived.get()) return;
  // The menu's entries need a way to close it before showRightMenu has returned one. The shared
  // holder solves this: cancel keeps a copy of the pointer, does nothing while the function is
  // empty, and closes the menu once the assignment below has filled it.
  auto closer = std::make_shared<std::function<void()>>();
  auto cancel = [closer] {
    if (*closer) (*closer)();
  };
  *closer = tabbar_widget::showRightMenu(window_, [this, key, cancel] { return tabMenu(key, cancel); }, globalPos);
}

QWidget* ViewCameraTabPage::tabMenu(const std::string& key, std::function<void()> cancel) {
  ViewCameraPage* camera = page(key);
  // The menu is built from a callback, so the tab is looked up again by its key instead of keeping
  // the pointer from openTabMenu.
  if (!camera) return nullptr;
  const QUuid sessionId = camera->sessionId();
  popup_menu::MenuEntries entries;
  entries.push_back(SessionMenuEntry::toolbarSwitch(window_, camera->toolbarState(), sessionId, cancel));
  // Moving a tab out is offered only while another one would stay behind: with two tabs the entry
  // appears, with one it does not.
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

void ViewCameraTabPage::onSelected(const std::string& key) { showSelectedSession(window_, windowId_, *controller_, key); }

void ViewCameraTabPage::onRemoveId(const std::string& key) {
  // With a length of 0 the window has nothing left to show. The closing is spawned, so the cleanup
  // below does not wait for it to finish.
  if (controller_->length() == 0) engine::spawn(closeEmptyWindow(window_, windowId_, controller_));
  shared_state::ConnectionTypeState::remove(window_, key);
  updateRemoteCount();
}

QCoro::Task<bool> ViewCameraTabPage::handleWindowCloseButton() {
  // Closing the sessions may take a while, so the wait is tied to the lifetime of both the page
  // and its window.
  auto alive = engine::guard(this, window_);
  const bool mayClose = co_await alive(closeSessionTabs(window_, controller_));
  co_return mayClose;
}

QCoro::Task<EncodableValue> ViewCameraTabPage::handleCall(std::string method, EncodableValue argument,
                                                         int64_t fromWindowId) {
  // A string argument is taken as it is, since it may already hold JSON; other values are dumped
  // to JSON text. The branches below therefore work on text alone.
  const std::string text = argument.asString() ? *argument.asString() : utils::fromArgument(argument).dump();
  qInfo().noquote() << QString::fromStdString(callLogLine(method, text, fromWindowId, "[View Camera Page]"));
  auto alive = engine::guard(this, window_);
  EncodableValue answer;
  if (method == "new_view_camera") {
    // With exceptions turned off, malformed text gives a discarded value that is not an object.
    // Such a call adds no tab and gets the default answer.
    const nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
    if (args.is_object() && args.contains("id") && args["id"].is_string()) {
      // Called before addTab, so the length passed on counts the tabs without the new one: 0 for
      // the first tab of an empty window.
      placeForNewTab(this, window_, windowId_, consts::WindowType::ViewCamera, args,
                     static_cast<int>(controller_->length()));
      // Fills the gap left by a constructor that got no id; a callback that is already set stays.
      if (!controller_->onSelected) controller_->onSelected = [this](const std::string& key) { onSelected(key); };
      addTab(args);
    }
  } else if (auto shared = co_await alive(sessionWindowCall(window_, windowId_, controller_, method, text, true))) {
    answer = std::move(*shared);
  }
  // Reached by each method, because shared calls can change the number of tabs too.
  updateRemoteCount();
  co_return answer;
}

QWidget* desktopViewCameraScreen(engine::Engine& window, const nlohmann::json& params) {
  return keptScreen<ViewCameraTabPage>(window, [&] {
    // The input source is initialised before it is read into the window's state, and both happen
    // before the page is built.
    models::platformFFI(window).ffiBind().mainInitInputSource();
    state_model::stateGlobal(window).getInputSource(true);
    return new ViewCameraTabPage(window, params);
  });
}

}  // namespace desktop
