#pragma once
// The button entries of the address-book menus (the tag chip's and the pane's).
#include <functional>
#include <memory>
#include <string>

#include "desktop/widgets/popup_menu.h"

namespace address_book {

// An entry showing the text in the menu's style; a press closes the menu first, then runs the action.
std::shared_ptr<popup_menu::MenuEntryButton> getEntry(const std::string& text, std::function<void()> action);

}  // namespace address_book
