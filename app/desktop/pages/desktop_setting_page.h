#pragma once
// The Settings page: the side list of visible setting tabs and the page of the selected one.
#include <QStackedWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "common/remote_block.h"
#include "desktop/pages/settings_tab_key.h"
#include "engine/reactive.h"
#include "engine/ui_tasks.h"

class QLabel;

namespace engine {
class Engine;
}

namespace desktop {

// The page controller of the tab pages: the shown page's index.
class SettingPageController : public engine::ChangeNotifier {
 public:
  explicit SettingPageController(int initialPage) : page_(initialPage) {}
  int page() const { return page_; }
  void jumpToPage(int page) {
    page_ = page;
    notifyListeners();
  }

 private:
  int page_;
};

using SettingsTabObservable = engine::Observable<SettingsTabKey>;

inline constexpr const char* kSettingPageControllerTag = "settingPageController";
inline constexpr const char* kSettingPageTabKeyTag = "settingPageTabKey";

// Opens (or selects) the main window's Settings tab on a setting tab; set by the main window's tab page.
using SettingsTabOpener = std::function<void(SettingsTabKey)>;
void setSettingsTabOpener(engine::Engine& window, SettingsTabOpener opener);

class DesktopSettingPage : public QWidget {
 public:
  DesktopSettingPage(engine::Engine& window, SettingsTabKey initialTab = SettingsTabKey::general,
                     QWidget* parent = nullptr);
  ~DesktopSettingPage() override;

  // The visible tabs, computed at the window's first use and kept.
  static const std::vector<SettingsTabKey>& tabKeys(engine::Engine& window);
  // Shows the Settings tab on the given tab; a hidden tab changes nothing.
  static void switch2page(engine::Engine& window, SettingsTabKey key);

  SettingsTabKey selectedTab() const { return selectedTab_->get(); }
  QWidget* entry(SettingsTabKey key) const;
  QWidget* currentPage() const { return stack_->currentWidget(); }
  bool dimmed() const { return dimmed_->get(); }

 private:
  void select(SettingsTabKey key);
  void followController();
  void showPage(int index);
  void paintEntries();
  QWidget* buildBlock(QWidget* content);
  void refreshCanBeBlocked();

  engine::Engine& window_;
  std::shared_ptr<SettingPageController> controller_;
  std::shared_ptr<SettingsTabObservable> selectedTab_;
  std::vector<engine::Subscription> subscriptions_;
  std::vector<QWidget*> entries_;
  QLabel* header_ = nullptr;
  QStackedWidget* stack_;
  // Set while a peer's pointer was just over the page.
  common::RemoteBlock block_ = std::make_shared<engine::Observable<bool>>(false);
  common::RemoteBlock canBeBlocked_ = std::make_shared<engine::Observable<bool>>(false);
  // Can be blocked, with video connections open.
  common::RemoteBlock dimmed_ = std::make_shared<engine::Observable<bool>>(false);
  QWidget* dimLayer_ = nullptr;
  std::unique_ptr<engine::PeriodicTimer> refreshTimer_;
};

}  // namespace desktop
