#pragma once
// The Display menu's state and its sections. The state lives as long as the toolbar's Display button; every
// section is built again, from the core and the session models, at each build of the menu's children.
#include <QObject>
#include <QWidget>
#include <memory>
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
  // Builds an open menu's children again, on the next turn of the loop.
  void rebuild() const;
  // The window fitting, made at first use; leaving full screen goes through the toolbar.
  const std::shared_ptr<ScreenAdjustor>& screenAdjustor();

 private:
  DisplayMenuState(IconSubmenuButton& button, const MenuSlotContext& context);

  IconSubmenuButton& button_;
  const MenuSlotContext& context_;
  std::shared_ptr<ScreenAdjustor> screenAdjustor_;
};

// What each section adds to the menu, in the menu's order.
using MenuSection = std::vector<QWidget*>;

}  // namespace remote_toolbar
