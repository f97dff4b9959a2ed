#pragma once
// The Display menu's state and its sections. The state lives as long as the toolbar's Display button; every
// section is built again, from the core and the session models, at each build of the menu's children.
#include <QObject>
#include <QWidget>
#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/widgets/remote_toolbar/menu_slots.h"

namespace remote_toolbar {

class ScreenAdjustor;

class DisplayMenuState : public QObject {
 public:
  // The state of that button, made at its first use.
  static DisplayMenuState& of(IconSubmenuButton& button, const MenuSlotContext& context);

  const MenuSlotContext& context() const { return context_; }
  IconSubmenuButton& button() const { return button_; }
  // Builds an open menu's children again, on the next turn of the loop; its read sections show their last
  // answers until the new ones are in.
  void rebuild();
  // The last answer of the shown menu's read section of that name, while its children are built again.
  template <typename T>
  const T* keptAnswer(const std::string& section) const {
    if (!rebuilding_) return nullptr;
    auto found = answers_.find(section);
    return found == answers_.end() ? nullptr : std::any_cast<T>(&found->second);
  }
  void keepAnswer(const std::string& section, std::any answer) { answers_[section] = std::move(answer); }
  void forgetAnswer(const std::string& section) { answers_.erase(section); }
  // At each build of the children: a new opening starts from no answers, a build of the open menu again
  // from the shown ones.
  void startBuild() {
    if (!rebuilding_) answers_.clear();
  }
  // The window fitting, made at first use; leaving full screen goes through the toolbar.
  const std::shared_ptr<ScreenAdjustor>& screenAdjustor();

 private:
  DisplayMenuState(IconSubmenuButton& button, const MenuSlotContext& context);

  IconSubmenuButton& button_;
  const MenuSlotContext& context_;
  std::shared_ptr<ScreenAdjustor> screenAdjustor_;
  std::map<std::string, std::any> answers_;
  bool rebuilding_ = false;
};

// What each section adds to the menu, in the menu's order.
using MenuSection = std::vector<QWidget*>;

}  // namespace remote_toolbar
