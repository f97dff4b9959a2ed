#include "desktop/widgets/remote_toolbar/menu_slots.h"

namespace remote_toolbar {

std::vector<QWidget*> controlMenuChildren(const MenuSlotContext&, IconSubmenuButton&) { return {}; }

}  // namespace remote_toolbar
