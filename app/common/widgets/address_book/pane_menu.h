#pragma once
// The address-book pane's menu: add an ID or tags to the current book, clear the tag selection, switch the
// tag filter rule, the sync with recent sessions and the sorting of tags, and open the web console.
#include <QPoint>
#include <memory>

#include "desktop/widgets/popup_menu.h"

namespace engine {
class Engine;
}

namespace address_book {

// Check-box entries that show their option as the menu is built, close the menu when toggled, and cannot be
// toggled while the option is fixed.
std::shared_ptr<popup_menu::MenuEntryBase> filterMenuItem(engine::Engine& window);
std::shared_ptr<popup_menu::MenuEntryBase> syncMenuItem(engine::Engine& window);
std::shared_ptr<popup_menu::MenuEntryBase> sortMenuItem(engine::Engine& window);

// The entries for the current book and mode.
popup_menu::MenuEntries paneMenuEntries(engine::Engine& window);
void showPaneMenu(engine::Engine& window, QPoint globalPosition);

}  // namespace address_book
