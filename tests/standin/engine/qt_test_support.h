#pragma once
// A Qt application for widget tests (offscreen), a bounded wait on its loop, tasks run to their end on it
// and a guard that keeps a modal dialog's own loop from hanging a test.
#include <QByteArray>
#include <QPoint>
#include <QtMessageHandler>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"

class QWidget;

namespace test_support {
void ensureQtApp();
// Runs the loop until done() or the time is up; answers done(). The default limit leaves room for the
// sanitizer run on a loaded machine; it is spent only when the wait fails.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::milliseconds(15000));
// Runs the loop for a while.
void pumpFor(std::chrono::milliseconds time);

// A bounded wait: runs the loop until done() or it gives up; answers done().
using Wait = std::function<bool(const std::function<bool()>& done)>;

// How a task started by startTask ended. The task co-owns it, so a task that outlives the test that started
// it writes only here.
struct TaskEnd {
  bool ended = false;
  // Set when the task ended by an error; an owner going (engine::OwnerGone) ends it quietly, as engine::spawn does.
  std::exception_ptr error;
  bool ownerGone = false;  // it ended by engine::OwnerGone
};
template <typename T>
struct TaskState : TaskEnd {
  std::optional<T> value;
};
template <>
struct TaskState<void> : TaskEnd {};

namespace detail {
template <typename T>
QCoro::Task<> finish(QCoro::Task<T> task, std::shared_ptr<TaskState<T>> state) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      state->value = co_await std::move(task);
    }
  } catch (const engine::OwnerGone&) {
    state->ownerGone = true;
  } catch (...) {
    state->error = std::current_exception();
  }
  state->ended = true;
}

// Fails the test at the caller's place when the task is still running; throws the error it ended by.
void checkEnded(const TaskEnd& end, const std::source_location& caller);
}  // namespace detail

// Starts the task on the loop; the state tells how far it got.
template <typename T>
std::shared_ptr<TaskState<T>> startTask(QCoro::Task<T> task) {
  auto state = std::make_shared<TaskState<T>>();
  engine::spawn(detail::finish(std::move(task), state));
  return state;
}

// Runs the task to its end with the wait: a wait that gives up fails the test (the task runs on into state it
// co-owns), an error the task ends by is thrown here. Answers the task's value (nothing when it did not end
// or its owner went), or for a Task<> whether it ended.
template <typename T>
auto runTask(QCoro::Task<T> task, const Wait& wait, std::source_location caller = std::source_location::current()) {
  auto state = startTask(std::move(task));
  wait([state] { return state->ended; });
  detail::checkEnded(*state, caller);
  if constexpr (std::is_void_v<T>) {
    return state->ended;
  } else {
    return std::move(state->value);
  }
}
// The same with pumpUntil's wait for the limit.
template <typename T>
auto runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::milliseconds(2000),
             std::source_location caller = std::source_location::current()) {
  return runTask(
      std::move(task), [limit](const std::function<bool()>& done) { return pumpUntil(done, limit); }, caller);
}

// A left double click as a user makes it: QTest's own leaves the button held for the next event.
void doubleClick(QWidget* target, QPoint at = QPoint());
// From now on, while a test runs, a modal dialog that stays on top for longer than the limit is rejected and
// fails the test with its class and title; after each test the modal dialogs it left open are rejected, so
// the next test starts without them.
void guardModalDialogs(std::chrono::milliseconds limit = std::chrono::milliseconds(15000));
// Every TOML file of the configuration store under HOME, one after the other; the stand-in core writes its
// records on a thread of its own, so callers wait for them first (control::waitForRecordWrites).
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
