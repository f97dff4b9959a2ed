#pragma once
// The Plugin tab: one card per listed plug-in, with its install, update and enable buttons and, for an
// installed and enabled plug-in, its own controls under "Options".
#include <QFrame>
#include <QWidget>
#include <memory>

#include "engine/reactive.h"

namespace engine {
class Engine;
class ViewBuilder;
}
namespace plugin {
class PluginInfo;
}

namespace desktop_setting_page {

// Asks the core for the list again each time it is built.
QWidget* pluginTab(engine::Engine& window);

class DesktopSettingsCard : public QFrame {
 public:
  DesktopSettingsCard(engine::Engine& window, std::shared_ptr<plugin::PluginInfo> info, QWidget* parent = nullptr);

 private:
  void build(engine::ViewBuilder& ui);
  void installOrUninstall();
  void update();
  void toggleEnabled();

  engine::Engine& window_;
  std::shared_ptr<plugin::PluginInfo> info_;
  // Read again from the core at every build.
  bool enabled_ = false;
  engine::Observable<int> revision_{0};
};

}  // namespace desktop_setting_page
