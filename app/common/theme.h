#pragma once
// MyTheme: the light and dark looks, the program's colour set, the stored theme preference, and the
// window-wide theme changes and rebuilds.
#include <QColor>
#include <QMargins>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include <qcoro/qcorotask.h>

#include "engine/reactive.h"

namespace engine {
class Engine;
}
namespace common {

struct TabbarTheme;
enum class ThemeMode { light, dark, system };
// "light", "dark", "system".
std::string themeModeName(ThemeMode mode);

// The program's own colours, one set per look.
struct ColorThemeExtension {
  QColor border, comboBoxBorder, toolbarBorder, highlight, dragIndicator, shadow, errorBannerBg, me, toastBg,
      toastText, divider;

  static const ColorThemeExtension& light();
  static const ColorThemeExtension& dark();
  // Each colour moved linearly towards the other set's by t (0 to 1).
  ColorThemeExtension lerp(const ColorThemeExtension& other, double t) const;
  bool operator==(const ColorThemeExtension&) const = default;
};

struct ScrollbarColors {
  QColor dragged, hovered, normal;
};

struct ThemeData {
  // The body text: white on the dark look, near-black on the light one.
  QColor text() const { return dark ? QColor(Qt::white) : QColor(0x1f, 0x1f, 0x1f); }
  bool dark = false;
  // accentFill: the accent deepened where a white text stands on it (buttons); accentText: the accent as a text
  // or an icon on the page, deepened where the page is light.
  QColor accent, accentFill, accentText, pageBackground, dialogBackground, hover, card, error, dialogBorder, textButtonText, outlinedBorder,
      disabledText;
  double outlinedBorderWidth = 1.0;
  ScrollbarColors scrollbar;
  ColorThemeExtension colors;
};

// The window shell's current theme mode; views that read it rebuild when it changes.
struct ShellTheme {
  engine::Observable<ThemeMode> mode{ThemeMode::light};
};

class MyTheme {
 public:
  static const ThemeData& lightTheme();
  static const ThemeData& darkTheme();

  static constexpr QMargins dialogTitlePadding{24, 24, 24, 0};
  // Every dialog's title texts.
  static constexpr int dialogTitleFontSize = 20;
  static QMargins dialogContentPadding(bool hasActions) { return hasActions ? QMargins(24, 24, 24, 20) : QMargins(24, 24, 24, 24); }
  static constexpr QMargins dialogActionsPadding{24, 0, 24, 20};
  static constexpr QMargins dialogButtonPadding{24, 0, 0, 0};

  // The stored preference: "light", "dark", the system mode for anything else and for the empty value.
  static ThemeMode getThemeModePreference(engine::Engine& window);
  // The preference with the system mode resolved by the platform's brightness.
  static ThemeMode currentThemeMode(engine::Engine& window);
  static QCoro::Task<> changeDarkMode(engine::Engine& window, ThemeMode mode);

  static ShellTheme& shell(engine::Engine& window);
  // The colour set of the shell's current look.
  static const ColorThemeExtension& color(engine::Engine& window);
  // The tab strip's colours of the shell's current look.
  static const common::TabbarTheme& tabbar(engine::Engine& window);
  static const ThemeData& themeOf(ThemeMode resolvedMode);
  // The fill of dialogs and menus in the look of the widget's window (its palette outside a window).
  static QColor surfaceOf(QWidget* widget);
  // The body text colour in the look of the widget's window (the light one outside).
  static QColor textOf(QWidget* widget);
  // The fill of what the pointer is over, in the look of the widget's window (the light one outside).
  static QColor hoverOf(QWidget* widget);
  // The colour of error texts, in the look of the widget's window (the light one outside).
  static QColor errorOf(QWidget* widget);
  // The text colour of what cannot be used now, in the look of the widget's window (the light one outside).
  static QColor disabledTextOf(QWidget* widget);
};

bool platformBrightnessIsDark();

// Calls apply with the window's look now and at every change of look while the widget lives.
void followLook(engine::Engine& window, QWidget* widget, std::function<void(const ThemeData&)> apply);
// Gives the widget the style sheet the builder makes for the window's look, now and at every change of look.
void styleByLook(engine::Engine& window, QWidget* widget, std::function<QString(const ThemeData&)> sheet);

// Gives a window's root the look of a theme.
void applyTheme(QWidget& root, const ThemeData& theme);

// Tells the launcher the stored light or dark look; nothing while the system mode is stored.
QCoro::Task<> updateSystemWindowTheme(engine::Engine& window);
void reloadCurrentWindow(engine::Engine& window);
QCoro::Task<> reloadAllWindows(engine::Engine& window);

}  // namespace common
