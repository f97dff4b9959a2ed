/*
 * Keeps a session window's list of peers, shows it in placeholder tabs and lets other windows
 * extend and query it. sessionPlaceholder seeds the list from the launch parameters, registers
 * answerSessionCall as the window's handler and passes the list to sessionFrame. Later calls
 * append to the same per-window SessionPeers and to the frame's tabs. Whether a peer is shown is
 * read from the tabs and not from the list, since nothing here takes an id out of the list.
 */
#include "main/session_placeholder.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "common/common.h"
#include "common/desktop_tab_controller.h"
#include "common/theme.h"
#include "common/window_position.h"
#include "engine/engine.h"
#include "main/placeholder_frames.h"
#include "models/state_model.h"
#include "utils/inter_window.h"
#include "utils/launch_state.h"
#include "utils/multi_window_manager.h"

namespace main {
namespace {

using engine::EncodableValue;

// The window's peers; they outlive a rebuild of the page.
struct SessionPeers {
  std::vector<std::string> ids;
  // Turns null by itself when the page is deleted, so show() between two builds of the page does
  // not touch a dead label.
  QPointer<QLabel> list;
  bool handlerInstalled = false;

  bool has(const std::string& id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
  // An empty or repeated id leaves the list as it is; the label is refreshed either way.
  void add(const std::string& id) {
    if (!id.empty() && !has(id)) ids.push_back(id);
    show();
  }
  std::string joined() const {
    std::string out;
    // Ids 11 and 22 give "11,22". get_remote_list answers in this form, and show() turns the
    // commas into line breaks.
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
  }
  void show() {
    if (list) list->setText(QString::fromStdString(joined()).replace(',', '\n'));
  }
};

// The window shows the peer while a tab of it is open (a window whose tabs were closed shows none).
bool showsPeer(engine::Engine& window, const std::string& peerId) {
  auto controller = common::windowTabController(window);
  if (!controller) return false;
  const auto& tabs = controller->state.get().tabs;
  return std::any_of(tabs.begin(), tabs.end(), [&](const common::TabInfo& tab) { return tab.key == peerId; });
}

QCoro::Task<> toFront(engine::Engine& window) {
  co_await common::windowOnTop(window, utils::launchState(window).currentWindowId);
}

}  // namespace

QCoro::Task<EncodableValue> answerSessionCall(engine::Engine& window, std::string method, EncodableValue argument) {
  auto& peers = window.global<SessionPeers>();
  const std::string text = argument.asString() ? *argument.asString() : std::string();
  if (method == "set_fullscreen") {
    state_model::stateGlobal(window).setFullscreen(text == "true");
  } else if (method == "rebuild") {
    common::reloadCurrentWindow(window);
  } else if (method == "active_session") {
    // The window comes to the front only when it has a tab of the peer; otherwise the caller gets
    // false and the window stays where it is.
    if (!showsPeer(window, text)) co_return false;
    co_await toFront(window);
    co_return true;
  } else if (method == "new_remote_desktop" || method == "new_file_transfer" || method == "new_view_camera" ||
             method == "new_port_forward") {
    // With exceptions switched off, malformed text gives a discarded value, which is not an
    // object: no peer is added, but the window still comes to the front.
    auto params = nlohmann::json::parse(text, nullptr, false);
    auto id = params.is_object() ? params.find("id") : params.end();
    if (params.is_object() && id != params.end() && id->is_string()) {
      peers.add(id->get<std::string>());
      addSessionTab(window, id->get<std::string>());
    }
    co_await toFront(window);
  } else if (method == "get_remote_list") {
    co_return peers.joined();
  }
  // Methods without a result and unknown ones both answer with an empty value.
  co_return EncodableValue();
}

QWidget* sessionPlaceholder(engine::Engine& window, const nlohmann::json& params, const std::string& appType) {
  auto& peers = window.global<SessionPeers>();
  auto id = params.find("id");
  // The launch peer is taken on the first build. On a rebuild the list is already filled, and the
  // peers opened since then get their tabs again.
  if (peers.ids.empty() && id != params.end() && id->is_string()) peers.ids.push_back(id->get<std::string>());
  // The handler stays in place across rebuilds, so the flag keeps a second build from registering
  // it again.
  if (!peers.handlerInstalled) {
    engine::Engine* w = &window;
    utils::setInterWindowHandler(window, &window, [w](std::string method, EncodableValue argument, int64_t) {
      return answerSessionCall(*w, std::move(method), std::move(argument));
    });
    peers.handlerInstalled = true;
  }
  auto page = new QWidget;
  auto layout = new QVBoxLayout(page);
  auto title = new QLabel(QString::fromStdString(common::getWindowName(window, std::nullopt)));
  title->setStyleSheet("font-size: 22px; font-weight: bold;");
  peers.list = new QLabel;
  peers.list->setObjectName("sessionPeers");
  peers.list->setTextFormat(Qt::PlainText);
  peers.list->setStyleSheet("font-size: 18px;");
  layout->addStretch();
  for (auto label : {title, peers.list.data()}) {
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
  }
  layout->addStretch();
  peers.show();
  // The page becomes the first peer's tab; with an empty list the frame disposes of it.
  return sessionFrame(window, appType, peers.ids, page);
}

}  // namespace main
