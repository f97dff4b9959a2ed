#include "desktop/widgets/remote_toolbar/menu_slots.h"

namespace remote_toolbar {

std::vector<QWidget*> keyboardMenuChildren(const MenuSlotContext&, IconSubmenuButton&) { return {}; }

}  // namespace remote_toolbar
