/*
 * Hands plug-ins the makers for their button and check entries as the toolbar's own menu widgets;
 * each maker holds ffi by shared pointer, so a stored maker keeps that object alive.
 */
#include "desktop/widgets/remote_toolbar/plugin_entries.h"

#include "desktop/widgets/remote_toolbar/menu_buttons.h"

namespace remote_toolbar {

plugin::MenuEntryMakers pluginMenuEntries(std::shared_ptr<models::FFI> ffi) {
  return {
      .button = [ffi](const QString& text, std::function<void()> onPressed) -> QWidget* {
        return new MenuButton(ffi, menuText(text), std::move(onPressed));
      },
      .check = [ffi](const QString& text, bool on, std::function<void(std::optional<bool>)> onChanged) -> QWidget* {
        return new CkbMenuButton(ffi, menuText(text), on, std::move(onChanged));
      },
  };
}

}  // namespace remote_toolbar
