#include "qt_test_support.h"

#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>

namespace test_support {

QByteArray configurationText() {
  QByteArray all;
  QDirIterator files(QDir::homePath(), {"*.toml"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (file.open(QIODevice::ReadOnly)) all += file.readAll();
  }
  return all;
}

void ensureQtApp() {
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limit.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

void pumpFor(std::chrono::milliseconds time) {
  pumpUntil([] { return false; }, time);
}

namespace {
std::vector<std::string>* uiLines = nullptr;
}  // namespace

UiLog::UiLog() : previous_(qInstallMessageHandler(&UiLog::handle)) {
  static std::vector<std::string> lines;
  lines.clear();
  uiLines = &lines;
}

UiLog::~UiLog() {
  qInstallMessageHandler(previous_);
  uiLines = nullptr;
}

void UiLog::handle(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (uiLines) uiLines->push_back(message.toStdString());
}

int UiLog::count(const std::string& fragment) const {
  int n = 0;
  for (const auto& line : *uiLines) n += line.find(fragment) != std::string::npos;
  return n;
}

bool UiLog::contains(const std::string& fragment) const { return count(fragment) > 0; }

}  // namespace test_support
