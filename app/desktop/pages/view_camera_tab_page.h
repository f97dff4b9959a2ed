#pragma once
// ViewCameraTabPage: the root of a camera window, one tab per peer. It makes the first tab from the
// window's arguments, answers the calls of other windows (add, activate, list and hand over sessions,
// report the window's coordinates) and closes the window when its last tab is gone.
#include <QWidget>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "engine/encodable_value.h"

namespace engine {
class Engine;
}
namespace common {
class DesktopTabController;
}

namespace desktop {

class DesktopTab;
class ViewCameraPage;

class ViewCameraTabPage : public QWidget {
 public:
  ViewCameraTabPage(engine::Engine& window, nlohmann::json params);
  ~ViewCameraTabPage() override;

  const std::shared_ptr<common::DesktopTabController>& tabController() const { return controller_; }
  DesktopTab* frame() const { return frame_; }
  int64_t windowId() const { return windowId_; }
  ViewCameraPage* page(const std::string& key) const;
  // The answer to a call of another window.
  QCoro::Task<engine::EncodableValue> handleCall(std::string method, engine::EncodableValue argument,
                                                 int64_t fromWindowId);
  // True when the window may close.
  QCoro::Task<bool> handleWindowCloseButton();
  // The menu of the tab, at a global position; only once its session has the peer's information.
  void openTabMenu(const std::string& key, QPoint globalPos);

 private:
  // False (after logging why) when the arguments make no tab.
  bool addTab(const nlohmann::json& args);
  QWidget* buildChip(const std::string& key, QWidget* icon, QWidget* label);
  QWidget* tabMenu(const std::string& key, std::function<void()> cancel);
  void updateRemoteCount();
  void onSelected(const std::string& key);
  void onRemoveId(const std::string& key);

  engine::Engine& window_;
  int64_t windowId_ = 0;
  bool openedOntoScreen_ = false;
  std::shared_ptr<common::DesktopTabController> controller_;
  DesktopTab* frame_ = nullptr;
};

// The window's root for the "view camera" kind.
QWidget* desktopViewCameraScreen(engine::Engine& window, const nlohmann::json& params);

}  // namespace desktop
