/*
 * Supplies the tab strip's two colour sets, built on first use, the blend between two sets, and
 * the choice of set for a window. light(), dark() and lerp() fill TabbarTheme by position, so
 * their values must follow the field order; the fields share one type, and a swapped pair would
 * still compile.
 */
#include "common/widgets/tabbar_theme.h"

#include "common/text_contrast.h"
#include "common/theme.h"
#include "engine/engine.h"

namespace common {
namespace {

// Replaces the alpha and keeps the colour. QColor's constructor from a number such as 0xFF707070
// ignores the alpha byte, so the translucent entries come through here.
QColor alpha(QColor color, double opacity) {
  color.setAlphaF(float(opacity));
  return color;
}

// Alpha is blended like the other channels: halfway from white at 0.54 to black at 0.26 is a mid
// grey at 0.40.
QColor mixed(const QColor& a, const QColor& b, double t) {
  auto at = [t](float x, float y) { return x + (y - x) * float(t); };
  return QColor::fromRgbF(at(a.redF(), b.redF()), at(a.greenF(), b.greenF()), at(a.blueF(), b.blueF()),
                          at(a.alphaF(), b.alphaF()));
}

// With room for the light strip's grey.
constexpr double kOnLightStrip = 3.5;

}  // namespace

// The tab icons stand out at 3:1 from the strip: on the light one the blues are deepened, on the dark one the
// unchosen blue is lightened.
const TabbarTheme& TabbarTheme::light() {
  static const TabbarTheme theme{common::darkenedUnder(QColor(0xFF489DFA), Qt::white, kOnLightStrip),
                                 common::darkenedUnder(QColor(0xFFA2CBF1), Qt::white, kOnLightStrip),
                                 QColor(Qt::black), QColor(0xFF707070),
                                 QColor(0xFF1A1A1A), QColor(0xFF606060), QColor(0xFFEEEEEE), alpha(Qt::white, 0.54),
                                 QColor(Qt::white),  alpha(Qt::white, 0.54)};
  return theme;
}

const TabbarTheme& TabbarTheme::dark() {
  static const TabbarTheme theme{QColor(0xFF489DFA), QColor(0xFF4A78A8), QColor(Qt::white), QColor(0xFFC0C0C0),
                                 QColor(0xFFC0C0C0), QColor(Qt::white),  QColor(0xFF404040), alpha(Qt::black, 0.26),
                                 QColor(Qt::black),  alpha(Qt::black, 0.26)};
  return theme;
}

TabbarTheme TabbarTheme::lerp(const TabbarTheme* other, double t) const {
  if (!other) return *this;
  const TabbarTheme& o = *other;
  return {mixed(selectedTabIconColor, o.selectedTabIconColor, t),
          mixed(unselectedTabIconColor, o.unselectedTabIconColor, t),
          mixed(selectedTextColor, o.selectedTextColor, t),
          mixed(unselectedTextColor, o.unselectedTextColor, t),
          mixed(selectedIconColor, o.selectedIconColor, t),
          mixed(unselectedIconColor, o.unselectedIconColor, t),
          mixed(dividerColor, o.dividerColor, t),
          mixed(hoverColor, o.hoverColor, t),
          mixed(closeHoverColor, o.closeHoverColor, t),
          mixed(selectedTabBackgroundColor, o.selectedTabBackgroundColor, t)};
}

const common::TabbarTheme& MyTheme::tabbar(engine::Engine& window) {
  // The mode is read at each call, and whatever is not dark gets the light set.
  return shell(window).mode.get() == ThemeMode::dark ? common::TabbarTheme::dark() : common::TabbarTheme::light();
}

}  // namespace common
