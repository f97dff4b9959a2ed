/*
 * Lets widget code run inside gtest without a display. Waits rest on pumpUntil, which turns the
 * application's loop on the calling thread so that timers, queued calls and replies can run;
 * pumpFor is the same wait with a condition that never holds. The modal guard hangs on a QTimer
 * and therefore still acts while a dialog runs a loop of its own. ensureQtApp comes before any
 * widget or wait, and only one UiLog may live at a time, as its lines sit behind one global
 * pointer.
 */
#include "qt_test_support.h"

#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace test_support {

QByteArray configurationText() {
  QByteArray all;
  // Hidden lets the search enter dot directories such as .config.
  QDirIterator files(QDir::homePath(), {"*.toml"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (file.open(QIODevice::ReadOnly)) all += file.readAll();
  }
  return all;
}

void ensureQtApp() {
  if (QCoreApplication::instance()) return;
  // Has to be set before the constructor below, which picks the platform.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps referring to argc and argv, so they have to live as long as it does.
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
  // Asks once more, so a condition met in the last round counts even when the time is up.
  return done();
}

namespace detail {
void checkEnded(const TaskEnd& end, const std::source_location& caller) {
  if (!end.ended) {
    ADD_FAILURE_AT(caller.file_name(), static_cast<int>(caller.line())) << "the task did not end within the wait";
    return;
  }
  if (end.error) std::rethrow_exception(end.error);
}
}  // namespace detail

void doubleClick(QWidget* target, QPoint at) {
  // A null QPoint is (0, 0), so that corner cannot be asked for: it means the centre.
  if (at.isNull()) at = target->rect().center();
  const QPointF local(at), global(target->mapToGlobal(at));
  const std::pair<QEvent::Type, Qt::MouseButtons> steps[] = {{QEvent::MouseButtonPress, Qt::LeftButton},
                                                            {QEvent::MouseButtonRelease, Qt::NoButton},
                                                            {QEvent::MouseButtonDblClick, Qt::LeftButton},
                                                            {QEvent::MouseButtonRelease, Qt::NoButton}};
  for (const auto& [type, held] : steps) {
    QMouseEvent event(type, local, global, Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
}

void pumpFor(std::chrono::milliseconds time) {
  pumpUntil([] { return false; }, time);
}

namespace {

std::vector<std::string>* uiLines = nullptr;

void dismiss(QWidget* window) {
  if (auto dialog = qobject_cast<QDialog*>(window)) {
    dialog->reject();
  } else {
    window->close();
  }
}

class ModalDialogGuard : public testing::EmptyTestEventListener {
 public:
  explicit ModalDialogGuard(std::chrono::milliseconds limit) : limit_(limit) {}

  void OnTestStart(const testing::TestInfo&) override {
    if (!timer_) {
      timer_ = new QTimer(qApp);
      QObject::connect(timer_, &QTimer::timeout, [this] { check(); });
    }
    watched_ = nullptr;
    timer_->start(100);
  }

  void OnTestEnd(const testing::TestInfo&) override {
    timer_->stop();
    while (QWidget* modal = QApplication::activeModalWidget()) {
      dismiss(modal);
      // A window may refuse to close; hiding it takes it off the modal stack, so the loop gets on
      // to the next one.
      if (QApplication::activeModalWidget() == modal) modal->hide();
    }
  }

 private:
  void check() {
    QWidget* modal = QApplication::activeModalWidget();
    // Another dialog on top starts the time anew, so only an unbroken stay there counts towards
    // the limit.
    if (modal != watched_) {
      watched_ = modal;
      since_.start();
      return;
    }
    if (!modal || since_.elapsed() < limit_.count()) return;
    ADD_FAILURE() << "a modal " << modal->metaObject()->className() << " \"" << modal->windowTitle().toStdString()
                  << "\" stayed open for " << limit_.count() << " ms: rejected";
    watched_ = nullptr;
    dismiss(modal);
  }

  std::chrono::milliseconds limit_;
  QTimer* timer_ = nullptr;
  QPointer<QWidget> watched_;
  QElapsedTimer since_;
};

}  // namespace

void guardModalDialogs(std::chrono::milliseconds limit) {
  testing::UnitTest::GetInstance()->listeners().Append(new ModalDialogGuard(limit));
}

UiLog::UiLog() : previous_(qInstallMessageHandler(&UiLog::handle)) {
  // The handler is installed already; until uiLines is set, handle drops what comes in.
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
  // Counts lines, not occurrences: a line holding the fragment twice adds one.
  for (const auto& line : *uiLines) n += line.find(fragment) != std::string::npos;
  return n;
}

bool UiLog::contains(const std::string& fragment) const { return count(fragment) > 0; }

}  // namespace test_support
