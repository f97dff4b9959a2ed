/*
 * Runs a Qt event loop behind an application object with a delegate. The start routine loads the
 * interface, which may set the delegate, and launching finishes from the running loop. Activation
 * and termination signals are passed on to the same shared object.
 */
#include "appkit/application.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <unistd.h>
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
    // The delegate's rule replaces the "do not quit" setting made at start, so it counts only from
    // here on.
    QGuiApplication::setQuitOnLastWindowClosed(delegate_->applicationShouldTerminateAfterLastWindowClosed(*this));
    delegate_->applicationDidFinishLaunching();
  }
}

void Application::activateIgnoringOtherApps() {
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

// A visible window makes this a no-op, and the delegate's answer is not used.
void Application::reopen() {
  if (delegate_ && !hasVisibleWindow()) delegate_->applicationShouldOpenUntitledFile(*this);
}

namespace {

int terminationPipe[2] = {-1, -1};

// A handler may call only async-signal-safe functions, so it just writes a byte; the notifier does
// the rest in the event loop.
void onTerminationSignal(int) {
  char byte = 1;
  (void)!write(terminationPipe[1], &byte, 1);
}

// An interrupt or termination signal asks the application to end, as the system's quit does.
void terminateOnSignals(QObject* owner) {
  // Without a pipe no handlers are installed, and the signals keep their former effect.
  if (pipe(terminationPipe) != 0) return;
  auto notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
    char byte;
    (void)!read(terminationPipe[0], &byte, 1);
    Application::shared().terminate(nullptr);
  });
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Installed last, when the pipe and its reader are ready.
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int applicationMain(int argc, char** argv, const InterfaceLoader& loadInterface) {
  QApplication qtApp(argc, argv);
  terminateOnSignals(&qtApp);
  Application& app = Application::shared();
  // Keeps a window closed during loading from ending the application before the delegate is asked.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  loadInterface(app);
  QObject::connect(&qtApp, &QGuiApplication::applicationStateChanged, &qtApp, [&app](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) app.reopen();
  });
  // A zero timer fires only once the loop runs, after the interface is loaded; an exit requested
  // before then would have no effect.
  QTimer::singleShot(0, &qtApp, [&app] { app.finishLaunching(); });
  return QApplication::exec();
}

}  // namespace appkit
