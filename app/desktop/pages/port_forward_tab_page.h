#pragma once
// PortForwardTabPage: the root of a port-forward window, one tab per peer. It makes the first tab from the
// window's arguments, adds a tab for each further peer that another window sends, and closes the window
// when its last tab is gone; its close button clears the tabs without asking.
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
class PortForwardPage;

class PortForwardTabPage : public QWidget {
 public:
  PortForwardTabPage(engine::Engine& window, nlohmann::json params);
  ~PortForwardTabPage() override;

  const std::shared_ptr<DesktopTabController>& tabController() const { return controller_; }
  DesktopTab* frame() const { return frame_; }
  PortForwardPage* page(const std::string& key) const;
  // The answer to a call of another window.
  QCoro::Task<engine::EncodableValue> handleCall(std::string method, engine::EncodableValue argument,
                                                 int64_t fromWindowId);
  // The window's close button: the tabs go without asking, and the window may close.
  QCoro::Task<bool> handleWindowCloseButton();

 private:
  void addTab(const nlohmann::json& args);
  void onRemoveId();

  engine::Engine& window_;
  int64_t windowId_ = 0;
  std::shared_ptr<DesktopTabController> controller_;
  DesktopTab* frame_ = nullptr;
};

// The window's root for the "port forward" kind.
QWidget* desktopPortForwardScreen(engine::Engine& window, const nlohmann::json& params);

}  // namespace desktop
