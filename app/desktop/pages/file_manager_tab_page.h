#pragma once
// FileManagerTabPage: the root of a file-transfer window, one tab per peer, each a FileManagerPage with its
// own session. It answers the calls of other windows and closes the window when its last tab is gone.
#include <QWidget>
#include <string>

#include <nlohmann/json.hpp>

#include "desktop/pages/peer_tabs_page.h"

namespace engine {
class Engine;
}

namespace desktop {

class FileManagerPage;

class FileManagerTabPage : public PeerTabsPage {
 public:
  FileManagerTabPage(engine::Engine& window, nlohmann::json params);

  FileManagerPage* page(const std::string& key) const;
  QCoro::Task<engine::EncodableValue> handleCall(std::string method, engine::EncodableValue argument,
                                                 int64_t fromWindowId) override;
  // With one tab, the close-audit step first; with more, the confirmation when the option asks for it.
  QCoro::Task<bool> handleWindowCloseButton() override;

 private:
  // False (after logging why) when the arguments make no tab.
  bool addTab(const nlohmann::json& args);
};

// The window's root for the "file transfer" kind.
QWidget* desktopFileTransferScreen(engine::Engine& window, const nlohmann::json& params);

}  // namespace desktop
