// Runs the tests in a Qt application on the offscreen platform, with a fresh HOME for the core's files and
// modal dialogs that cannot hang a test.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "qt_test_support.h"

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  testing::InitGoogleTest(&argc, argv);
  test_support::guardModalDialogs();
  return RUN_ALL_TESTS();
}
