/*
 * Builds the start-up objects: a delegate that lives as long as the process, and a centred main
 * window that is woken, so that its engine exists, before it is shown.
 */
#include "main_interface.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "app_delegate.h"
#include "main_window.h"

namespace launcher {

MainInterface loadMainInterface(appkit::Application& application) {
  static AppDelegate delegate;
  application.setDelegate(&delegate);
  QRect area(0, 0, 1280, 800);
  if (auto screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
  // Centres the window in the usable area; the fallback of 1280 by 800 puts its corner at (140,
  // 50).
  QRect frame(area.x() + (area.width() - kInitialWidth) / 2, area.y() + (area.height() - kInitialHeight) / 2,
              kInitialWidth, kInitialHeight);
  auto window = new MainWindow(frame);
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  // The window and its engines go while the loop still runs.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [window = QPointer<MainWindow>(window)] { delete window.data(); });
  window->awakeFromNib();
  window->orderFront();
  return {&delegate, window};
}

}  // namespace launcher
