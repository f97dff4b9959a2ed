#pragma once
// The session toolbar's shared look: the colours that carry a meaning, the menu style and spacings.
#include <QColor>
#include <QMargins>

#include "common/text_contrast.h"
#include "desktop/widgets/material_mod_popup_menu.h"

namespace engine {
class Engine;
}

namespace remote_toolbar {

struct ToolbarTheme {
  // The accent deepened so that it stands out at 3:1 from the light menus and a white icon from it.
  static inline const QColor activeColor =
      common::darkenedUnder(QColor::fromRgba(0xFF489DFA), Qt::white, common::kIconContrast);
  static inline const QColor inactiveColor = QColor::fromRgba(0xFF424242);       // grey 800
  static inline const QColor hoverInactiveColor = QColor::fromRgba(0xFF303030);  // grey 850
  static inline const QColor alarmColor = QColor::fromRgba(0xFFFF5252);          // red accent
  static inline const QColor hoverAlarmColor = QColor::fromRgba(0xFFF44336);     // red
  static constexpr int dividerSpaceToAction = 14;
  static constexpr int menuBorderRadius = 7;
  static constexpr QMargins menuPadding{6, 14, 6, 14};
  static constexpr int buttonSize = 32;
  // How long the bar's surfaces and the buttons' colours take to change.
  static constexpr int changeAnimationMs = 200;

  // An opened toolbar menu: a border in the window's border colour, rounded by menuBorderRadius, menuPadding.
  static material_mod_popup_menu::MenuStyle defaultMenuStyle(engine::Engine& window);
};

}  // namespace remote_toolbar
