#pragma once
// A Qt application for widget tests (offscreen), a bounded wait on its loop and a guard that keeps a
// modal dialog's own loop from hanging a test.
#include <QByteArray>
#include <QPoint>
#include <QtMessageHandler>
#include <chrono>
#include <functional>
#include <string>

class QWidget;

namespace test_support {
void ensureQtApp();
// Runs the loop until done() or the time is up; answers done().
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
// Runs the loop for a while.
void pumpFor(std::chrono::milliseconds time);
// A left double click as a user makes it: QTest's own leaves the button held for the next event.
void doubleClick(QWidget* target, QPoint at = QPoint());
// From now on, while a test runs, a modal dialog that stays on top for longer than the limit is rejected and
// fails the test with its class and title; after each test the modal dialogs it left open are rejected, so
// the next test starts without them.
void guardModalDialogs(std::chrono::milliseconds limit = std::chrono::milliseconds(15000));
// Every TOML file of the configuration store under HOME, one after the other.
QByteArray configurationText();

// The UI's log lines while it lives.
class UiLog {
 public:
  UiLog();
  ~UiLog();
  bool contains(const std::string& fragment) const;
  int count(const std::string& fragment) const;

 private:
  static void handle(QtMsgType, const QMessageLogContext&, const QString& message);
  QtMessageHandler previous_;
};
}  // namespace test_support
