#pragma once
// Timers and tasks on the window's UI thread; each is bound to a context object and ends with it.
// They run on the engine's clock (engine/manual_clock.h): real time unless a test installs a manual clock.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstdint>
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
  std::uint64_t manualId_ = 0;
};

// Suspends the calling coroutine for the given time.
QCoro::Task<> delay(std::chrono::milliseconds time);

// Starts a task without waiting for it; it runs on to its end by itself.
inline void spawn(QCoro::Task<> task) { (void)task; }

}  // namespace engine
