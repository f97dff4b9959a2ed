#pragma once
// The sections of the Display menu built here, each from the core and the session models at each build of
// the menu. A section read from the core asynchronously is empty until its read completes (a menu built again
// while open shows the section's last answer meanwhile); a failed read is logged and leaves it empty.
#include <QWidget>
#include <optional>

#include "desktop/widgets/remote_toolbar/display_menu.h"

namespace remote_toolbar {

// A place that shows nothing and takes no room.
QWidget* emptyBox();

// The view-style radios, then a divider unless the style is "custom".
MenuSection viewStyleSection(DisplayMenuState& state);
// Under "original" or "custom": the scroll-style radios, the edge thickness under "scrolledge", a divider.
MenuSection scrollStyleSection(DisplayMenuState& state);
// The "Image Quality" submenu, always.
MenuSection imageQualitySection(DisplayMenuState& state);
// The "Codec" submenu, when the peer offers a choice.
MenuSection codecSection(DisplayMenuState& state);
// The "Virtual display" submenu of a peer with a virtual display driver.
MenuSection virtualDisplaySection(DisplayMenuState& state);
// A divider and the cursor switches, when there are any.
MenuSection cursorSection(DisplayMenuState& state);
MenuSection displayToggleSection(DisplayMenuState& state);
// One privacy-mode item, or a divider and a "Privacy mode" submenu of several.
MenuSection privacyModeSection(DisplayMenuState& state);

// A new edge-scroll thickness, rounded, goes to the core and the view; the menu is built again.
void changeEdgeThickness(DisplayMenuState& state, std::optional<double> thickness);

}  // namespace remote_toolbar
