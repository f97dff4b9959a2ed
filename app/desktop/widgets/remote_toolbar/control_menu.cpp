/*
 * Turns the session's control entries into menu widgets whose entry names begin with "control:",
 * handing over the menu's button as the widget that opens further connections.
 */
#include "desktop/widgets/remote_toolbar/control_list.h"
#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "desktop/widgets/remote_toolbar/menu_slots.h"
#include "desktop/widgets/remote_toolbar/text_entries.h"

namespace remote_toolbar {

std::vector<QWidget*> controlMenuChildren(const MenuSlotContext& context, IconSubmenuButton& button) {
  return textEntryWidgets(context.ffi, toolbar::toolbarControls(&button, context.id, context.ffi), "control:");
}

}  // namespace remote_toolbar
