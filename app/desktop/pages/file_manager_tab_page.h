#pragma once
// FileManagerTabPage: the root of a file-transfer window, one tab per peer, each a FileManagerPage with its
// own session. It answers the calls of other windows and closes the window when its last tab is gone.
#include <QWidget>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "engine/encodable_value.h"

namespace engine {
class Engine;
}

namespace desktop {

class DesktopTab;
class DesktopTabController;
class FileManagerPage;

class FileManagerTabPage : public QWidget {
 public:
  FileManagerTabPage(engine::Engine& window, nlohmann::json params);
  ~FileManagerTabPage() override;

  const std::shared_ptr<DesktopTabController>& tabController() const { return controller_; }
  DesktopTab* frame() const { return frame_; }
  FileManagerPage* page(const std::string& key) const;
  QCoro::Task<engine::EncodableValue> handleCall(std::string method, engine::EncodableValue argument,
                                                 int64_t fromWindowId);
  // True when the window may close.
  QCoro::Task<bool> handleWindowCloseButton();

 private:
  // False (after logging why) when the arguments make no tab.
  bool addTab(const nlohmann::json& args);

  engine::Engine& window_;
  int64_t windowId_ = 0;
  std::shared_ptr<DesktopTabController> controller_;
  DesktopTab* frame_ = nullptr;
};

// The window's root for the "file transfer" kind.
QWidget* desktopFileTransferScreen(engine::Engine& window, const nlohmann::json& params);

}  // namespace desktop
