#pragma once
// The connection-manager window: one tab per incoming connection, each a client card (header, permissions,
// control panel) with a side page for the selected client's chat or transfer log on its left.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "common/remote_block.h"
#include "engine/reactive.h"
#include "utils/window_events.h"

namespace engine {
class Engine;
}
namespace models {
struct Client;
class ServerModel;
}

namespace server_page {

// The card column and, when the window is wider than the card, the side page's width.
struct PageWidths {
  int card = 0;
  std::optional<int> side;
  bool operator==(const PageWidths&) const = default;
};
PageWidths pageWidths(int width);

// The window manager's close: the window's close steps follow.
QCoro::Task<> closeWindow(engine::Engine& window);

// Local option "allow-remote-cm-modification" is "Y": the remote peer may operate the card.
bool allowRemoteCMModification(engine::Engine& window);
// Runs the action at once when remote changes are allowed; otherwise only when this click came more than
// 120 ms after the remote peer's last click on that connection.
void checkClickTime(engine::Engine& window, int connId, std::function<void()> action);

// The page of a client's tab.
// The page of a client's tab; it goes with its model.
QWidget* buildConnectionCard(engine::Engine& window, models::ServerModel& model,
                             const std::shared_ptr<models::Client>& client);

}  // namespace server_page

namespace desktop {

class ConnectionManager;

// The root view of the connection-manager window.
class DesktopServerPage : public QWidget, public utils::WindowListener {
 public:
  explicit DesktopServerPage(engine::Engine& window);
  ~DesktopServerPage() override;

  // Closes every connection and the window's session object, then ends the process.
  void onWindowClose() override;

 private:
  // Gives every client's tab without a page its card.
  void buildCards();

  engine::Engine& window_;
  engine::Subscription cardBuilder_;
};

// The clients' tabs, or "Waiting" without any.
class ConnectionManager : public QWidget {
 public:
  explicit ConnectionManager(engine::Engine& window);

  // The tab bar's close button: true when the window closes.
  QCoro::Task<bool> handleWindowCloseButton();
  // The selected tab's key: makes its client current (chat, title, file log).
  void onSelected(const std::string& key);

  const common::RemoteBlock mainPanelBlocked;
  const common::RemoteBlock sidePageBlocked;

 private:
  QWidget* buildTitleBar();
  QWidget* buildPageRow(QWidget* cards);
  QWidget* buildSidePage();

  engine::Engine& window_;
};

}  // namespace desktop
