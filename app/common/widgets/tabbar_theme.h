#pragma once
// TabbarTheme: the colours of the tab strip, its chips and the title-bar buttons, one set per look.
#include <QColor>

namespace common {

struct TabbarTheme {
  QColor selectedTabIconColor, unselectedTabIconColor, selectedTextColor, unselectedTextColor, selectedIconColor,
      unselectedIconColor, dividerColor, hoverColor, closeHoverColor, selectedTabBackgroundColor;

  static const TabbarTheme& light();
  static const TabbarTheme& dark();
  // Each colour moved linearly towards other's by t (0 to 1); without another set, this one unchanged.
  TabbarTheme lerp(const TabbarTheme* other, double t) const;
  bool operator==(const TabbarTheme&) const = default;
};

// What a tab builder is given besides the chip's views.
struct TabThemeConf {
  int iconSize = 18;
};

}  // namespace common
