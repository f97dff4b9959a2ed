#include "main/app_shell.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "common/overlay_host.h"
#include "desktop/widgets/refresh_wrapper.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "main/startup_services.h"

namespace main {

AppShell::AppShell(engine::Engine& window, std::string title, HomeBuilder home, bool isMainApp)
    : window_(window), isMainApp_(isMainApp) {
  setWindowTitle(QString::fromStdString(title));
  // The shell takes a new look before the views of its home: setting its style sheet anew puts their palettes
  // back, so those that follow the look set theirs after it.
  themeSubscription_ = common::MyTheme::shell(window).mode.listen([this] { applyCurrentTheme(); });
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (QWidget* content = home ? home() : nullptr) layout->addWidget(content);
  // The navigator's overlay: dialogs, menus and toasts of the window stand on it.
  new common::OverlayHost(this, common::globalKey(window));
  // The text scale stays 1.0 whatever the system says.
  QFont font = QApplication::font();
  font.setPixelSize(14);
  setFont(font);
  applyCurrentTheme();
  qApp->installEventFilter(this);
}

void AppShell::onPlatformBrightnessChanged() {
  if (common::MyTheme::getThemeModePreference(window_) != common::ThemeMode::system) return;
  auto mode = common::platformBrightnessIsDark() ? common::ThemeMode::dark : common::ThemeMode::light;
  common::MyTheme::shell(window_).mode.set(mode);
  if (isMainApp_) engine::spawn(models::platformFFI(window_).ffiBind().mainChangeTheme(common::themeModeName(mode)));
}

void AppShell::applyCurrentTheme() {
  common::applyTheme(*this, common::MyTheme::themeOf(common::MyTheme::shell(window_).mode.get()));
}

bool AppShell::eventFilter(QObject* watched, QEvent* event) {
  // The platform's brightness is followed while the stored preference is the system mode.
  if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) onPlatformBrightnessChanged();
  bool press = event->type() == QEvent::KeyPress, release = event->type() == QEvent::KeyRelease;
  if (isMainApp_ && (press || release) && watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(watched))) {
    auto key = static_cast<QKeyEvent*>(event);
    // Left Shift only: the right one is key code 60 on macOS and key symbol 0xffe2 under X11.
    bool right = key->nativeVirtualKey() == 60 || key->nativeVirtualKey() == 0xffe2;
    if (key->key() == Qt::Key_Shift && !right && !key->isAutoRepeat()) {
      startupServices(window_).setShiftDown(window_, press);
    }
  }
  return false;
}

void runApp(engine::Engine& window, const std::string& title, AppShell::HomeBuilder home, common::ThemeMode mode,
            bool isMainApp) {
  common::MyTheme::shell(window).mode.set(mode);
  engine::Engine* w = &window;
  window.setRootWidget(new desktop::RefreshWrapper(window, [w, title, home = std::move(home), isMainApp] {
    return new AppShell(*w, title, home, isMainApp);
  }));
}

}  // namespace main
