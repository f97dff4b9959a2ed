#pragma once
// The application shell of a window: the theme, the title and the home view, below the window's RefreshWrapper.
#include <QWidget>
#include <functional>
#include <string>

#include "common/theme.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace main {

class AppShell : public QWidget {
 public:
  using HomeBuilder = std::function<QWidget*()>;
  // Every shell follows the platform's brightness while the preference is the system mode; the main
  // window's shell also tells the core of it and listens to the left Shift key.
  AppShell(engine::Engine& window, std::string title, HomeBuilder home, bool isMainApp);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyCurrentTheme();
  void onPlatformBrightnessChanged();

  engine::Engine& window_;
  bool isMainApp_;
  engine::Subscription themeSubscription_;
};

// Runs the shell, inside the window's RefreshWrapper, as the window's root view with the given theme mode.
void runApp(engine::Engine& window, const std::string& title, AppShell::HomeBuilder home, common::ThemeMode mode,
            bool isMainApp = false);

}  // namespace main
