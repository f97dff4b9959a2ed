/*
 * Builds tabbed frames for main-process and session windows and adds tabs to them later.
 * mainProcessFrame and sessionFrame make the window's tab controller, fill it and hand it to a
 * DesktopTab. addSessionTab and the terminal's add icon find that controller again through
 * windowTabController and do nothing when there is none, so the frame has to be built first. One
 * table pairs application types with tab kinds and is read in both directions. The session frame's
 * callbacks hold the controller weakly and close the window once its last tab is removed.
 */
#include "main/placeholder_frames.h"

#include <QLabel>
#include <QVBoxLayout>
#include <map>

#include "common/common.h"
#include "common/widgets/action_icon.h"
#include "common/widgets/dialog/close_confirm_dialog.h"
#include "desktop/widgets/desktop_tab.h"
#include "desktop/widgets/empty_window_close.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "utils/launch_state.h"

namespace main {
namespace {

using common::DesktopTabType;

// Each kind stands here once, so addSessionTab can search by kind and still find a single
// application type.
const std::map<std::string, DesktopTabType>& sessionKinds() {
  static const std::map<std::string, DesktopTabType> kinds = {
      {"remote", DesktopTabType::remoteScreen},   {"file transfer", DesktopTabType::fileTransfer},
      {"view camera", DesktopTabType::viewCamera}, {"port forward", DesktopTabType::portForward},
      {"terminal", DesktopTabType::terminal},
  };
  return kinds;
}

// The key tells tabs apart and the label is what they show. They differ for added terminal tabs,
// where several tabs share one peer.
common::TabInfo tab(const std::string& key, const std::string& label, QWidget* page) {
  common::TabInfo info;
  info.key = key;
  info.label = label;
  info.closable = true;
  info.page = page;
  return info;
}

// Light text, for the remote window's black page area.
QWidget* onBlack(QWidget* page) {
  page->setStyleSheet("QLabel { color: white; }");
  return page;
}

QWidget* peerPage(engine::Engine& window, const std::string& appType, const std::string& peerId) {
  QWidget* page = placeholderPage(window, appType + " " + peerId);
  return appType == "remote" ? onBlack(page) : page;
}

// The terminal window's "New tab": another tab of the selected tab's peer.
common::ActionIcon* newTerminalTabIcon(engine::Engine& window) {
  engine::Engine* w = &window;
  auto onTap = [w] {
    auto controller = common::windowTabController(*w);
    if (!controller || controller->length() == 0) return;
    const auto& state = controller->state.get();
    // The selected index is capped at the last tab: selected 3 with two tabs reads tab 1. The
    // length check above rules out an empty list, where the cap would be -1.
    const auto& current = state.tabs[size_t(std::min<int64_t>(state.selected, controller->length() - 1))];
    std::string peer = current.label;
    // With two tabs open and peer 42 selected, the new tab gets the key 42_3 and the label 42.
    std::string key = peer + "_" + std::to_string(controller->length() + 1);
    controller->add(tab(key, peer, peerPage(*w, "terminal", peer)));
  };
  return new common::ActionIcon(window, {.message = "New tab", .icon = common::Glyph::add, .onTap = onTap});
}

// The port-forward window clears its tabs without asking.
QCoro::Task<bool> closeSessionTabs(engine::Engine* window, std::weak_ptr<common::DesktopTabController> weak,
                                   DesktopTabType type) {
  // A controller that is already gone has no tabs left to ask about, so the window may close.
  auto controller = weak.lock();
  if (!controller) co_return true;
  if (type == DesktopTabType::portForward) {
    controller->clear();
    co_return true;
  }
  bool close = co_await dialog::closeAllTabsAsked(*window, controller);
  co_return close;
}

}  // namespace

QWidget* placeholderPage(engine::Engine& window, const std::string& title) {
  auto page = new QWidget;
  auto layout = new QVBoxLayout(page);
  auto name = new QLabel(QString::fromStdString(common::appName(window)));
  name->setStyleSheet("font-size: 28px; font-weight: bold;");
  auto label = new QLabel(QString::fromStdString(common::translate(window, title)));
  layout->addStretch();
  for (auto l : {name, label}) {
    l->setAlignment(Qt::AlignCenter);
    layout->addWidget(l);
  }
  layout->addStretch();
  return page;
}

QWidget* mainProcessFrame(engine::Engine& window, DesktopTabType type, const std::string& label, QWidget* page) {
  auto controller = common::makeWindowTabController(window, type);
  controller->add(tab(label, label, page));
  desktop::DesktopTabOptions options;
  if (type == DesktopTabType::cm) {
    options.showMaximize = false;
    options.maxLabelWidth = 100;
    options.selectedBorderColor = desktop::kSelectedBorderColor;
  }
  return new desktop::DesktopTab(window, controller, std::move(options));
}

QWidget* sessionFrame(engine::Engine& window, const std::string& appType, const std::vector<std::string>& peers,
                      QWidget* firstPage) {
  auto kind = sessionKinds().find(appType);
  // An application type outside the table gets the remote screen's kind.
  DesktopTabType type = kind == sessionKinds().end() ? DesktopTabType::remoteScreen : kind->second;
  auto controller = common::makeWindowTabController(window, type);
  if (type == DesktopTabType::remoteScreen) onBlack(firstPage);
  for (size_t i = 0; i < peers.size(); ++i) {
    controller->add(tab(peers[i], peers[i], i == 0 ? firstPage : peerPage(window, appType, peers[i])));
  }
  // No tab took the page, so it has no owner; it is deleted once control is back in the event
  // loop.
  if (peers.empty()) firstPage->deleteLater();
  engine::Engine* w = &window;
  // The controller stores the callback below, so a shared pointer captured there would keep the
  // controller alive through itself.
  std::weak_ptr<common::DesktopTabController> weak = controller;
  const int64_t windowId = utils::launchState(window).currentWindowId.value_or(0);
  // Removing one of two tabs leaves a length of 1 and the window stays; removing the last one
  // starts the closing, which runs on its own after this callback returns.
  controller->onRemoved = [w, weak, windowId](int64_t, const std::string&) {
    auto tabs = weak.lock();
    if (tabs && tabs->length() == 0) engine::spawn(desktop::closeEmptyWindow(*w, windowId, tabs));
  };
  desktop::DesktopTabOptions options;
  options.labelGetter = [w](const std::string& label) { return desktop::DesktopTab::tablabelGetter(*w, label); };
  options.selectedBorderColor = desktop::kSelectedBorderColor;
  options.tail = type == DesktopTabType::terminal ? newTerminalTabIcon(window) : common::addButton(window);
  options.onWindowCloseButton = [w, weak, type] { return closeSessionTabs(w, weak, type); };
  return new desktop::DesktopTab(window, controller, std::move(options));
}

void addSessionTab(engine::Engine& window, const std::string& peerId) {
  auto controller = common::windowTabController(window);
  if (!controller) return;
  std::string appType;
  // The table is searched backwards, from the controller's kind to the application type that
  // peerPage needs for its title and colours.
  for (const auto& [name, type] : sessionKinds()) {
    if (type == controller->tabType) appType = name;
  }
  controller->add(tab(peerId, peerId, peerPage(window, appType, peerId)));
}

}  // namespace main
