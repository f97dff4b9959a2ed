#include "appkit/application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

namespace appkit {

Application& Application::shared() {
  static Application* application = new Application;
  return *application;
}

void Application::finishLaunching() {
  if (delegate_) {
    QGuiApplication::setQuitOnLastWindowClosed(delegate_->applicationShouldTerminateAfterLastWindowClosed(*this));
    delegate_->applicationDidFinishLaunching();
  }
}

void Application::activateIgnoringOtherApps() {
  active_ = true;
  for (auto widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible()) {
      widget->raise();
      widget->activateWindow();
      break;
    }
  }
}

void Application::terminate(QObject*) { QCoreApplication::exit(0); }

bool Application::hasVisibleWindow() const {
  for (auto widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible()) return true;
  }
  return false;
}

void Application::reopen() {
  if (delegate_ && !hasVisibleWindow()) delegate_->applicationShouldOpenUntitledFile(*this);
}

int applicationMain(int argc, char** argv, const InterfaceLoader& loadInterface) {
  QApplication qtApp(argc, argv);
  Application& app = Application::shared();
  QGuiApplication::setQuitOnLastWindowClosed(false);
  loadInterface(app);
  QObject::connect(&qtApp, &QGuiApplication::applicationStateChanged, &qtApp, [&app](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) app.reopen();
  });
  QTimer::singleShot(0, &qtApp, [&app] { app.finishLaunching(); });
  return QApplication::exec();
}

}  // namespace appkit
