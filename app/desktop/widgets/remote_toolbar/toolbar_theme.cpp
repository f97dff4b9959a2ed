/*
 * Builds the menu style from fixed measures and the window's current border colour, looked up on
 * each call.
 */
#include "desktop/widgets/remote_toolbar/toolbar_theme.h"

#include "common/theme.h"

namespace remote_toolbar {

material_mod_popup_menu::MenuStyle ToolbarTheme::defaultMenuStyle(engine::Engine& window) {
  return {.radius = menuBorderRadius, .border = common::MyTheme::color(window).border, .padding = menuPadding};
}

}  // namespace remote_toolbar
