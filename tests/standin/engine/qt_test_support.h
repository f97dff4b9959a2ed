#pragma once
// A Qt application for widget tests (offscreen) and a bounded wait on its loop.
#include <QByteArray>
#include <QtMessageHandler>
#include <chrono>
#include <functional>
#include <string>

namespace test_support {
void ensureQtApp();
// Runs the loop until done() or the time is up; answers done().
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
// Runs the loop for a while.
void pumpFor(std::chrono::milliseconds time);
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
