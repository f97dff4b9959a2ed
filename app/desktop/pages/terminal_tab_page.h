#pragma once
// TerminalTabPage: the root of a terminal window, one tab per remote terminal of the window's peer, all on one
// shared session. It adds tabs ("New tab", Ctrl+T), restores the terminals the peer kept, answers the calls of
// other windows, and on every close decides which remote terminals to close: with "Keep terminal sessions on
// disconnect" on, the last tab of a peer and every tab of a closing window leave theirs running.
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "desktop/pages/terminal_page.h"
#include "engine/encodable_value.h"

namespace engine {
class Engine;
}
namespace common {
class DesktopTabController;
}

namespace desktop {

class DesktopTab;

// The peer id and terminal id of a tab key, split at its last "_"; none (logged) when it does not parse.
std::optional<std::pair<std::string, int64_t>> parseTerminalTabKey(const std::string& key);

class TerminalTabPage : public QWidget {
 public:
  TerminalTabPage(engine::Engine& window, nlohmann::json params);
  ~TerminalTabPage() override;

  const std::shared_ptr<common::DesktopTabController>& tabController() const { return controller_; }
  DesktopTab* frame() const { return frame_; }
  TerminalPage* page(const std::string& key) const;
  int64_t nextTerminalId() const { return nextTerminalId_; }

  QCoro::Task<engine::EncodableValue> handleCall(std::string method, engine::EncodableValue argument,
                                                 int64_t fromWindowId);
  // True when the window may close.
  QCoro::Task<bool> handleWindowCloseButton();
  void addTabForCurrentPeer();
  void addTabForPeer(const std::string& peerId, std::optional<int64_t> terminalId = std::nullopt);
  QCoro::Task<> closeTab(std::string key);
  QCoro::Task<> closeAllTabs();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void addTab(TerminalPageArgs args);
  QWidget* tabMenu(const std::string& key, std::function<void()> close);
  int peerTabCount(const std::string& peerId) const;
  QCoro::Task<> keepOrCloseTerminal(std::string key, std::optional<int> tabCount, bool persistAll);
  QCoro::Task<> restoreSessions(std::string arguments);
  QCoro::Task<> closeWindowFromConnection();
  bool handleKey(int key, Qt::KeyboardModifiers modifiers);

  engine::Engine& window_;
  nlohmann::json params_;
  int64_t windowId_ = 0;
  int64_t nextTerminalId_ = 1;
  std::set<std::string> closingKeys_;
  bool windowClosing_ = false;
  std::shared_ptr<common::DesktopTabController> controller_;
  DesktopTab* frame_ = nullptr;
};

// The window's root for the "terminal" kind.
QWidget* desktopTerminalScreen(engine::Engine& window, const nlohmann::json& params);

}  // namespace desktop
