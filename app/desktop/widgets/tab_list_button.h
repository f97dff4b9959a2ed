#pragma once
// The tab-list button of the title bar: offered while chips are cut off, it lists their tabs as
// "<position>. <label>" and selects the one chosen.
#include <QPoint>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "common/widgets/action_icon.h"
#include "desktop/widgets/tab_chip.h"

namespace engine {
class Engine;
}

namespace desktop {

inline constexpr int kTabListEntryHeight = 32;

// Offered with more than one tab, in the windows that list tabs, while a hidden key still has a tab.
bool offersTabList(const common::DesktopTabController& controller, const std::vector<std::string>& invisibleTabKeys);

class TabListButton : public common::ActionIcon {
 public:
  TabListButton(engine::Engine& window, std::shared_ptr<common::DesktopTabController> controller, LabelGetter labelGetter);
  // The hidden keys that still have a tab, set on each rebuild of the panel.
  void setHiddenKeys(std::vector<std::string> keys) { hiddenKeys_ = std::move(keys); }
  // Opens the popup menu at the last press position.
  void openMenu();
  // The entries' texts, in tab order.
  std::vector<std::string> entryTexts() const;

 private:
  engine::Engine& window_;
  std::shared_ptr<common::DesktopTabController> controller_;
  LabelGetter labelGetter_;
  std::vector<std::string> hiddenKeys_;
  QPoint pressed_;
};

}  // namespace desktop
