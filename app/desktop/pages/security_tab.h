#pragma once
// The Security tab: access and permissions, passwords and approval, the second factor, the change of ID and
// the network and session guards; locked on an installed program until an unlock.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace engine {
class Engine;
}

namespace desktop_setting_page {

class SettingsTabPage;

// What every piece of the tab is built from: its window, the lock and the tab to rebuild.
struct SafetyState {
  engine::Engine* window = nullptr;
  // Set once from main_is_installed; cleared by the unlock, never set again.
  bool locked = false;
  QPointer<SettingsTabPage> page;

  bool enabled() const { return !locked; }
  // Builds the whole tab again on the next loop turn.
  void rebuild() const;
};

// A view whose one child is built by a function, and built anew by rebuild() (a row that refreshes alone).
class RebuildingView : public QWidget {
 public:
  explicit RebuildingView(std::function<QWidget*()> build, QWidget* parent = nullptr);
  void rebuild();

 private:
  std::function<QWidget*()> build_;
  QPointer<QWidget> child_;
};

// A view that builds its child anew whenever the window's server model notifies.
QWidget* serverModelListener(engine::Engine& window, std::function<QWidget*()> build);

QWidget* Safety(engine::Engine& window);

}  // namespace desktop_setting_page
