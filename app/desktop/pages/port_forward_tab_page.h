#pragma once
// PortForwardTabPage: the root of a port-forward window, one tab per peer. It makes the first tab from the
// window's arguments, adds a tab for each further peer that another window sends, and closes the window
// when its last tab is gone; its close button clears the tabs without asking. A "rebuild" rebuilds the window
// and has every tunnel page read its tunnels again.
#include <QWidget>
#include <string>

#include <nlohmann/json.hpp>

#include "desktop/pages/peer_tabs_page.h"

namespace engine {
class Engine;
}

namespace desktop {

class PortForwardPage;

class PortForwardTabPage : public PeerTabsPage {
 public:
  PortForwardTabPage(engine::Engine& window, nlohmann::json params);

  PortForwardPage* page(const std::string& key) const;
  QCoro::Task<engine::EncodableValue> handleCall(std::string method, engine::EncodableValue argument,
                                                 int64_t fromWindowId) override;
  // The tabs go without asking, and the window may close.
  QCoro::Task<bool> handleWindowCloseButton() override;

 private:
  void addTab(const nlohmann::json& args);
  void refreshTunnels();
};

// The window's root for the "port forward" kind.
QWidget* desktopPortForwardScreen(engine::Engine& window, const nlohmann::json& params);

}  // namespace desktop
