#pragma once
// ConnectionTabPage: the root of a remote window, one tab per remote-desktop session. It makes the first tab
// from the window's arguments, answers the calls of other windows (add, activate, list and hand over
// sessions, report the window's coordinates) and closes the window when its last tab is gone.
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "common/desktop_tab_controller.h"
#include "engine/encodable_value.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace desktop {

class DesktopTab;
class RelativeMouseModeHint;
class RemotePage;

class ConnectionTabPage : public QWidget {
 public:
  ConnectionTabPage(engine::Engine& window, nlohmann::json params);
  ~ConnectionTabPage() override;

  const std::shared_ptr<common::DesktopTabController>& tabController() const { return controller_; }
  DesktopTab* frame() const { return frame_; }
  int64_t windowId() const { return windowId_; }
  engine::Engine& engine() const { return window_; }
  RemotePage* page(const std::string& key) const;
  RelativeMouseModeHint* relativeMouseModeHint() const { return relativeMouseModeHint_; }
  // The answer to a call of another window.
  QCoro::Task<engine::EncodableValue> handleCall(std::string method, engine::EncodableValue argument,
                                                 int64_t fromWindowId);
  // True when the window may close.
  QCoro::Task<bool> handleWindowCloseButton();
  // Tries to close the window until a tab comes back or it is hidden: 20 times, 100 ms apart.

 private:
  void addTab(const nlohmann::json& args);
  // The tab bar's tools after the tabs: the relative mouse hint, then the add button.
  QWidget* tabBarTail();
  QWidget* buildChip(const std::string& key, QWidget* icon, QWidget* label);
  void openTabMenu(const std::string& key, QPoint globalPos);
  void updateRemoteCount();
  void onSelected(const std::string& key);
  void onRemoveId(const std::string& key);

  engine::Engine& window_;
  nlohmann::json params_;
  int64_t windowId_ = 0;
  bool fullscreenAtStart_ = false;
  std::shared_ptr<common::DesktopTabController> controller_;
  DesktopTab* frame_ = nullptr;
  RelativeMouseModeHint* relativeMouseModeHint_ = nullptr;
};

// The window's root for the "remote" kind: the core's input source is set up, then the tab page.
QWidget* desktopRemoteScreen(engine::Engine& window, const nlohmann::json& params);

// "<prefix> call <method> with args <arguments> from window <id>", with passwords and tokens as "***".
std::string callLogLine(const std::string& method, const std::string& arguments, int64_t fromWindowId,
                        const std::string& prefix = "[Remote Page]");

}  // namespace desktop
