#pragma once
// Timers and tasks on the window's UI thread; each is bound to a context object and ends with it.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

namespace engine {

// Runs fn on the next turn of the loop, unless context is gone by then.
void post(QObject* context, std::function<void()> fn);

// Runs fn once after delay.
void singleShot(QObject* context, std::chrono::milliseconds delay, std::function<void()> fn);

// Runs fn every period until cancelled or until the context goes.
class PeriodicTimer {
 public:
  PeriodicTimer(QObject* context, std::chrono::milliseconds period, std::function<void()> fn);
  ~PeriodicTimer();
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;
  void cancel();

 private:
  QPointer<QTimer> timer_;
};

// Suspends the calling coroutine for the given time.
inline QCoro::Task<> delay(std::chrono::milliseconds time) { return QCoro::sleepFor(time); }

// Starts a task without waiting for it; it runs on to its end by itself.
inline void spawn(QCoro::Task<> task) { (void)task; }

}  // namespace engine
