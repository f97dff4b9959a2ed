#pragma once
// The main window's root view: a tab bar with the fixed Home tab and, on demand, the Settings tab.
#include <QSize>
#include <QWidget>
#include <memory>
#include <string>

#include "common/desktop_tab_controller.h"
#include "desktop/pages/settings_tab_key.h"

namespace engine {
class Engine;
}

namespace desktop {

class DesktopTabPage : public QWidget {
 public:
  explicit DesktopTabPage(engine::Engine& window, QWidget* parent = nullptr);
  ~DesktopTabPage() override;
  // Adds and selects the Settings tab; when it is open already, only selects it.
  static void onAddSetting(engine::Engine& window, SettingsTabKey initialPage = SettingsTabKey::general);
  const std::shared_ptr<common::DesktopTabController>& controller() const { return controller_; }

 private:
  engine::Engine& window_;
  std::shared_ptr<common::DesktopTabController> controller_;
};

}  // namespace desktop

namespace common {

// The last measured content of an incoming-only home page (280 by 300 at first).
QSize& imcomingOnlyHomeSize(engine::Engine& window);
// That size plus room for the frame and the tab bar.
QSize getIncomingOnlyHomeSize(engine::Engine& window);
QSize getIncomingOnlySettingsSize();

}  // namespace common
