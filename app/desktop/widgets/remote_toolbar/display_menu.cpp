#include "desktop/widgets/remote_toolbar/menu_slots.h"

namespace remote_toolbar {

std::vector<QWidget*> displayMenuChildren(const MenuSlotContext& context, IconSubmenuButton&) {
  std::vector<QWidget*> children;
  if (context.pluginItem) children.push_back(context.pluginItem());
  return children;
}

}  // namespace remote_toolbar
