/*
 * Fills a port-forward window with tabs and answers the calls other windows send to it. The
 * constructor and a "new_port_forward" call both end in addTab, which turns JSON arguments into a
 * page and hands it to the tab controller under the peer's id. That id is the tab's key, so the
 * same lookup finds a page again and keeps a peer from getting a second tab. Other calls go to
 * answerWindowCall, and "rebuild" then also refreshes the tunnels.
 */
#include "desktop/pages/port_forward_tab_page.h"

#include <QDebug>
#include <QPainter>
#include <QPixmap>

#include "common/common.h"
#include "common/desktop_tab_controller.h"
#include "common/window_position.h"
#include "desktop/pages/kept_screen.h"
#include "desktop/pages/port_forward_page.h"
#include "desktop/pages/remote_tab_page.h"
#include "desktop/pages/session_tabs_frame.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "utils/inter_window.h"
#include "utils/multi_window_manager.h"

namespace desktop {

using engine::EncodableValue;

namespace {

// A forward sign: filled when sharp, outlined otherwise.
QIcon forwardIcon(bool sharp) {
  constexpr int kSide = 48;
  QPixmap pixmap(kSide, kSide);
  // A new QPixmap holds undefined pixels, so it must be cleared before painting.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The arrow is symmetrical about y = 24: a shaft from x 6 to 26, then a head whose tip is at x
  // 44. The margin to the 48-pixel edge leaves room for the 3-pixel outline.
  const QPolygonF sign({QPointF(6, 18), QPointF(26, 18), QPointF(26, 8), QPointF(44, 24), QPointF(26, 40),
                        QPointF(26, 30), QPointF(6, 30)});
  if (sharp) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
  } else {
    painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
  }
  painter.drawPolygon(sign);
  return QIcon(pixmap);
}

}  // namespace

PortForwardTabPage::PortForwardTabPage(engine::Engine& window, nlohmann::json params)
    : PeerTabsPage(window, params, common::DesktopTabType::portForward, std::nullopt) {
  setObjectName("portForwardTabPage");
  addTab(params);
  finishWindow(consts::WindowType::PortForward);
}

// Gives null when the key has no tab or when its widget is not a PortForwardPage, so callers must
// test the result.
PortForwardPage* PortForwardTabPage::page(const std::string& key) const {
  return dynamic_cast<PortForwardPage*>(controller_->widget(key));
}

void PortForwardTabPage::addTab(const nlohmann::json& args) {
  PortForwardPageArgs pageArguments = portForwardPageArgs(args);
  // Copied out first, because pageArguments is moved into the page below.
  const std::string id = pageArguments.id;
  common::TabInfo tab;
  tab.key = id;
  tab.label = id;
  tab.closable = true;
  tab.selectedIcon = forwardIcon(true);
  tab.unselectedIcon = forwardIcon(false);
  tab.page = new PortForwardPage(window_, std::move(pageArguments), controller_);
  controller_->add(std::move(tab));
}

void PortForwardTabPage::refreshTunnels() {
  for (const common::TabInfo& tab : controller_->state.get().tabs) {
    PortForwardPage* shown = page(tab.key);
    // Each refresh is spawned, not awaited, so the loop does not wait for one page before starting
    // the next. RDP pages are skipped.
    if (shown && !shown->isRDP()) engine::spawn(shown->refreshTunnelConfig());
  }
}

QCoro::Task<bool> PortForwardTabPage::handleWindowCloseButton() {
  controller_->clear();
  co_return true;
}

QCoro::Task<EncodableValue> PortForwardTabPage::handleCall(std::string method, EncodableValue argument,
                                                          int64_t fromWindowId) {
  // A string argument is used as it is; anything else is dumped to JSON text, so the parse below
  // has text to work on in both cases.
  const std::string text = argument.asString() ? *argument.asString() : utils::fromArgument(argument).dump();
  qInfo().noquote() << QString::fromStdString(callLogLine(method, text, fromWindowId, "[Port Forward]"));
  auto alive = engine::guard(this, window_);
  if (method == "new_port_forward") {
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so ends in the empty answer below.
    const nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
    if (!args.is_object() || !args.contains("id") || !args["id"].is_string()) co_return EncodableValue();
    co_await alive(common::windowOnTop(window_, windowId_));
    const std::string id = args["id"].get<std::string>();
    // Looked up after the wait above, so a tab added for the same id in the meantime is found too.
    // The window is raised in either case.
    if (controller_->widget(id)) {
      qInfo().noquote() << QString::fromStdString("port forward " + id + " exists");
    } else {
      addTab(args);
    }
  } else {
    answerWindowCall(method);
    if (method == "rebuild") refreshTunnels();
  }
  co_return EncodableValue();
}

QWidget* desktopPortForwardScreen(engine::Engine& window, const nlohmann::json& params) {
  return keptScreen<PortForwardTabPage>(window, [&] { return new PortForwardTabPage(window, params); });
}

}  // namespace desktop
