#pragma once
// PeerTabsPage: the root of a file-transfer or port-forward window, one tab per peer. It makes the window's
// tab controller (the window's title follows the selected tab; the window closes once its last tab is gone),
// answers the calls of other windows through handleCall and lays out the tab bar's frame with the add button.
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "common/desktop_tab_controller.h"
#include "consts/consts.h"
#include "engine/encodable_value.h"

namespace engine {
class Engine;
}

namespace desktop {

class DesktopTab;

class PeerTabsPage : public QWidget {
 public:
  ~PeerTabsPage() override;

  const std::shared_ptr<common::DesktopTabController>& tabController() const { return controller_; }
  DesktopTab* frame() const { return frame_; }
  // The answer to a call of another window.
  virtual QCoro::Task<engine::EncodableValue> handleCall(std::string method, engine::EncodableValue argument,
                                                         int64_t fromWindowId) = 0;
  // True when the window may close.
  virtual QCoro::Task<bool> handleWindowCloseButton() = 0;

 protected:
  // titleKind: the window kind the title names, none for the plain one.
  PeerTabsPage(engine::Engine& window, const nlohmann::json& params, common::DesktopTabType tabType,
               std::optional<consts::WindowType> titleKind);
  // After the first tab: the call handler, the window's saved position for its kind, the frame.
  void finishWindow(consts::WindowType kind);
  // The calls every such window answers alike: "onDestroy" clears the tabs, "rebuild" builds the window again.
  void answerWindowCall(const std::string& method);

  engine::Engine& window_;
  int64_t windowId_ = 0;
  std::shared_ptr<common::DesktopTabController> controller_;
  DesktopTab* frame_ = nullptr;
};

}  // namespace desktop
