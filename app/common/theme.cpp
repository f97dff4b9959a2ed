/*
 * Defines the light and dark looks and carries a change of mode to widgets, core and windows. Each
 * look is built once from fixed colours, some derived by contrast. A window's live mode sits in
 * its ShellTheme, and widgets that follow the look listen to it, while the user's preference is a
 * stored option. A mode change sets the live value first and, in the main window, then stores it
 * and passes it on. Rebuilding windows is a separate path that goes through the window root and
 * the inter-window channel.
 */
#include "common/theme.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPalette>

#include "common/common.h"
#include "common/text_contrast.h"
#include "common/window_root.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/plugins/plugin_channels.h"
#include "models/platform_model.h"
#include "utils/launch_state.h"
#include "utils/platform_channel.h"

namespace common {
namespace {

// fromRgba keeps the alpha byte; the QColor constructor taking a QRgb would drop it and make the
// translucent colours opaque.
QColor argb(uint32_t value) { return QColor::fromRgba(value); }

// Blends the alpha as well, so translucent borders fade properly. Keep t within 0 to 1: beyond
// that a channel can leave its range and make the colour invalid.
QColor mix(const QColor& a, const QColor& b, double t) {
  auto channel = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                channel(a.alpha(), b.alpha()));
}

ThemeData makeTheme(bool dark) {
  ThemeData t;
  t.dark = dark;
  t.accent = argb(0xFF489DFA);
  t.pageBackground = dark ? argb(0xFF18191E) : argb(0xFFFFFFFF);
  // White on the plain accent has a contrast of about 2.8, too little for button texts, so the
  // fill is darkened until white reads on it. The accent must be set before this line.
  t.accentFill = darkenedUnder(t.accent, Qt::white);
  // Needs the page background and the fill from above. On the dark page the accent reaches about 6
  // and is used as it is; on the white page it stays at about 2.8, so the darker fill takes its
  // place.
  t.accentText = contrastRatio(t.accent, t.pageBackground) >= kReadableContrast ? t.accent : t.accentFill;
  t.dialogBackground = t.pageBackground;
  t.hover = dark ? argb(0xFF2D2E35) : argb(0xFFE0E0E0);
  t.card = dark ? argb(0xFF24252B) : argb(0xFFEFEFF2);
  t.error = dark ? argb(0xFFCF6679) : argb(0xFFB00020);
  t.dialogBorder = t.card;
  t.textButtonText = dark ? argb(0xB3FFFFFF) : t.accentText;
  t.outlinedBorder = dark ? argb(0x1FFFFFFF) : argb(0x1F000000);
  t.outlinedBorderWidth = dark ? 0.5 : 1.0;
  t.disabledText = dark ? argb(0x62FFFFFF) : argb(0x61000000);
  t.scrollbar = dark ? ScrollbarColors{argb(0xFFF5F5F5), argb(0xFFE0E0E0), argb(0xFF9E9E9E)}
                     : ScrollbarColors{argb(0xFF212121), argb(0xFF616161), argb(0xFF9E9E9E)};
  t.colors = dark ? ColorThemeExtension::dark() : ColorThemeExtension::light();
  return t;
}

// Written as #AARRGGBB, the form in which style sheets keep the alpha.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

// A ring in grey, or in the accent colour around a dot of it when chosen; readable on both looks.
QString radioStyle(const ThemeData& t) {
  const QColor ring = t.dark ? argb(0xFFAAAAAA) : argb(0xFF757575);
  const QColor off = t.dark ? argb(0xFF5A5A5A) : argb(0xFFBDBDBD);
  // The dot is solid up to 55 % of the radius and fades out by 65 %, which leaves a gap before the
  // ring. Both places marked %1 are filled by one argument.
  const QString dot = "qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %1, stop: 0.55 %1, "
                      "stop: 0.65 transparent)";
  // The radius of 8 is half of the 12 wide indicator plus its two borders of 2, which makes a
  // circle. The order of the rules matters: the disabled border follows the checked one, so a
  // checked button that is disabled turns grey.
  return QString("QRadioButton::indicator { width: 12px; height: 12px; border-radius: 8px; border: 2px solid %1; "
                 "background: transparent; }"
                 "QRadioButton::indicator:checked { border-color: %2; background: %3; }"
                 "QRadioButton::indicator:disabled { border-color: %4; }"
                 "QRadioButton::indicator:checked:disabled { background: %5; }")
      .arg(css(ring), css(t.accent), dot.arg(css(t.accent)), css(off), dot.arg(css(off)));
}

// Never returns system. An explicit mode passes unchanged, so resolving twice does no harm.
ThemeMode resolve(ThemeMode mode) {
  if (mode != ThemeMode::system) return mode;
  return platformBrightnessIsDark() ? ThemeMode::dark : ThemeMode::light;
}

bool isMainWindow(engine::Engine& window) {
  return utils::launchState(window).currentDesktopType == consts::DesktopType::main;
}

}  // namespace

std::string themeModeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light: return "light";
    case ThemeMode::dark: return "dark";
    case ThemeMode::system: break;
  }
  return "system";
}

const ColorThemeExtension& ColorThemeExtension::light() {
  // The values go by position, so these lists and the one in lerp must follow the order in which
  // the members are declared. A new colour has to be added in all three.
  static const ColorThemeExtension colors{argb(0xFFCCCCCC), argb(0xFFBBBBBB), argb(0x42000000), argb(0xFFE5E5E5),
                                          argb(0xFF424242), argb(0xFF000000), argb(0xFFFDEEEB), argb(0xFF4CAF50),
                                          argb(0x99000000), argb(0xFFFFFFFF), argb(0x61000000)};
  return colors;
}

const ColorThemeExtension& ColorThemeExtension::dark() {
  static const ColorThemeExtension colors{argb(0xFF555555), argb(0xFFE5E5E5), argb(0x3DFFFFFF), argb(0xFF3F3F3F),
                                          argb(0xFF9E9E9E), argb(0xFF9E9E9E), argb(0xFF470F2D), argb(0xFFB2FF59),
                                          argb(0x99FFFFFF), argb(0xFF000000), argb(0x61FFFFFF)};
  return colors;
}

// At t 0 this gives the own colours, at 1 those of o.
ColorThemeExtension ColorThemeExtension::lerp(const ColorThemeExtension& o, double t) const {
  return {mix(border, o.border, t),           mix(comboBoxBorder, o.comboBoxBorder, t), mix(toolbarBorder, o.toolbarBorder, t),
          mix(highlight, o.highlight, t),     mix(dragIndicator, o.dragIndicator, t),   mix(shadow, o.shadow, t),
          mix(errorBannerBg, o.errorBannerBg, t), mix(me, o.me, t),                    mix(toastBg, o.toastBg, t),
          mix(toastText, o.toastText, t),     mix(divider, o.divider, t)};
}

const ThemeData& MyTheme::lightTheme() {
  // Built at the first call and kept until the program ends, so references handed out by themeOf
  // and color stay valid.
  static const ThemeData theme = makeTheme(false);
  return theme;
}

const ThemeData& MyTheme::darkTheme() {
  static const ThemeData theme = makeTheme(true);
  return theme;
}

const ThemeData& MyTheme::themeOf(ThemeMode resolvedMode) {
  // Accepts system too, in spite of the parameter's name, and then looks at the platform's
  // brightness at each call.
  return resolve(resolvedMode) == ThemeMode::dark ? darkTheme() : lightTheme();
}

QColor MyTheme::surfaceOf(QWidget* widget) {
  engine::Engine* window = engine::Engine::of(widget);
  // Without a window the widget's own palette decides, so the widget must not be null here; the
  // lookups below accept null and fall back to the light look.
  return window ? themeOf(shell(*window).mode.get()).dialogBackground : widget->palette().window().color();
}

namespace {

// The look of the widget's window, the light one outside a window.
const ThemeData& lookOf(QWidget* widget) {
  engine::Engine* window = widget ? engine::Engine::of(widget) : nullptr;
  return window ? MyTheme::themeOf(MyTheme::shell(*window).mode.get()) : MyTheme::lightTheme();
}

}  // namespace

QColor MyTheme::textOf(QWidget* widget) { return lookOf(widget).text(); }

QColor MyTheme::hoverOf(QWidget* widget) { return lookOf(widget).hover; }

QColor MyTheme::errorOf(QWidget* widget) { return lookOf(widget).error; }

QColor MyTheme::disabledTextOf(QWidget* widget) { return lookOf(widget).disabledText; }

ThemeMode MyTheme::getThemeModePreference(engine::Engine& window) {
  std::string stored = models::platformFFI(window).ffiBind().mainGetLocalOption("theme");
  if (stored == "light") return ThemeMode::light;
  if (stored == "dark") return ThemeMode::dark;
  // Anything else stored, an empty text included, counts as system.
  return ThemeMode::system;
}

// Goes by the stored preference, which can differ from the live mode that color and the followers
// use.
ThemeMode MyTheme::currentThemeMode(engine::Engine& window) { return resolve(getThemeModePreference(window)); }

ShellTheme& MyTheme::shell(engine::Engine& window) { return window.global<ShellTheme>(); }

const ColorThemeExtension& MyTheme::color(engine::Engine& window) { return themeOf(shell(window).mode.get()).colors; }

QCoro::Task<> MyTheme::changeDarkMode(engine::Engine& window, ThemeMode mode) {
  auto alive = engine::guard(window);
  // Comes first, so the window changes its look without waiting for the core. Windows other than
  // the main one stop after this and leave the stored option alone.
  shell(window).mode.set(mode);
  if (!isMainWindow(window)) co_return;
  // For system the default option's text is stored rather than the word "system", while the core
  // is still told the mode's name below.
  std::string stored = mode == ThemeMode::system ? defaultOptionTheme(window) : themeModeName(mode);
  auto& core = models::platformFFI(window).ffiBind();
  std::string key = "theme";
  co_await alive(core.mainSetLocalOption(key, stored));
  co_await alive(core.mainChangeTheme(themeModeName(mode)));
  // Has to come after the option is stored, since it reads the preference back from there.
  co_await alive(updateSystemWindowTheme(window));
}

// Splits the 0 to 255 lightness of the palette's window colour in the middle: 127 is dark, 128 is
// light.
bool platformBrightnessIsDark() { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; }

namespace {

// Holds a widget's watch of the look; goes with the widget.
class LookWatch : public QObject {
 public:
  // With the widget as parent, the watch is destroyed along with it and the subscription goes too.
  LookWatch(QWidget* widget, engine::Subscription watch) : QObject(widget), watch_(std::move(watch)) {}

 private:
  engine::Subscription watch_;
};

}  // namespace

// Calls apply once at once and again at each change of mode, so apply must bear repetition. The
// window is captured by reference and has to outlive the widget. A second call for the same widget
// adds a second watch beside the first.
void followLook(engine::Engine& window, QWidget* widget, std::function<void(const ThemeData&)> apply) {
  auto now = [&window, apply] { apply(MyTheme::themeOf(MyTheme::shell(window).mode.get())); };
  now();
  // Not a leak: the widget owns the watch as its child.
  new LookWatch(widget, MyTheme::shell(window).mode.listen(now));
}

void styleByLook(engine::Engine& window, QWidget* widget, std::function<QString(const ThemeData&)> sheet) {
  // Each run replaces the widget's whole style sheet, so rules set elsewhere on the same widget
  // are lost.
  followLook(window, widget, [widget, sheet](const ThemeData& look) { widget->setStyleSheet(sheet(look)); });
}

void applyTheme(QWidget& root, const ThemeData& t) {
  const QColor text = t.text();
  // Starts from the root's present palette, so the roles not set below keep their colours.
  QPalette palette = root.palette();
  palette.setColor(QPalette::Window, t.pageBackground);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, t.card);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, t.card);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::Highlight, t.accent);
  root.setAutoFillBackground(true);
  // One arg call fills %1 to %7 together. The radio rules are appended after that with their own
  // numbers already filled in, so the two sets of placeholders cannot mix.
  root.setStyleSheet(
      // Below a widget with a style sheet no palette is inherited: the texts take their colour, and the fills that
      // would show the program's default look take the page's or the card's, from these rules.
      QString("QWidget { color: %1; font-size: 14px; }"
              "QAbstractScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
              "QComboBox, QPlainTextEdit, QTextEdit, QAbstractItemView { background: %4; }"
              "QPushButton { background: %2; color: white; border: none; border-radius: 8px; padding: 6px 14px; }"
              "QPushButton:hover { background: %3; color: %1; }"
              "QLineEdit { background: %4; border: 1px solid transparent; border-radius: 8px; padding: 4px 8px; }"
              // A thumb 6 thick, 4 from the edge.
              "QScrollBar:vertical { width: 10px; margin: 0; background: transparent; }"
              "QScrollBar::handle:vertical { margin: 0 4px 0 0; min-height: 20px; background: %5; border-radius: 3px; }"
              "QScrollBar::handle:vertical:hover { background: %6; }"
              "QScrollBar::handle:vertical:pressed { background: %7; }"
              "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
              "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
          .arg(css(text), css(t.accentFill), css(t.hover), css(t.card), css(t.scrollbar.normal), css(t.scrollbar.hovered),
               css(t.scrollbar.dragged)) +
      radioStyle(t));
  root.setPalette(palette);
}

QCoro::Task<> updateSystemWindowTheme(engine::Engine& window) {
  ThemeMode preference = MyTheme::getThemeModePreference(window);
  // With no explicit preference nothing is sent, and the system's window theme stays as it was.
  if (preference == ThemeMode::system) co_return;
  co_await utils::platformChannel(window).changeSystemWindowTheme(
      preference == ThemeMode::light ? consts::SystemWindowTheme::light : consts::SystemWindowTheme::dark);
}

void reloadCurrentWindow(engine::Engine& window) {
  QWidget* root = window.rootWidget();
  if (!root) {
    qWarning("reloadCurrentWindow failed: the window has no view to rebuild");
    return;
  }
  // Climbs from the root widget through its parents and rebuilds the nearest WindowRoot, then
  // stops. If there is none, the window stays as it is and a warning is logged.
  for (QWidget* view = root; view; view = view->parentWidget()) {
    if (auto wrapper = dynamic_cast<WindowRoot*>(view)) return wrapper->rebuild();
  }
  qWarning("RefreshWrapperState not exists in this context, perhaps RefreshWrapper is not exists?");
}

QCoro::Task<> reloadAllWindows(engine::Engine& window) {
  auto alive = engine::guard(window);
  // This window comes first, so it is rebuilt even if the list of the others cannot be had.
  reloadCurrentWindow(window);
  engine::MethodChannel windows(window.appMessenger(), engine::channels::kMultiWindow);
  std::string method = "getAllSubWindowIds";
  engine::MethodReply reply = co_await alive(windows.call(method));
  // A successful reply that holds no list counts as a failure too, since the loop below needs one.
  if (!reply.ok() || !reply.value.asList()) {
    qWarning().noquote() << "Failed to get all sub window ids:" << QString::fromStdString(reply.errorMessage);
    co_return;
  }
  engine::MethodChannel calls(window.appMessenger(), engine::channels::kInterWindow);
  for (const auto& id : *reply.value.asList()) {
    // The message names its target window and the method to run there. The result is not awaited,
    // so this coroutine can end before the other windows have been rebuilt.
    calls.invokeMethod("invoke", engine::makeMap({{"targetWindowId", id}, {"method", "rebuild"}}));
  }
}

}  // namespace common
