/*
 * Schedules callbacks and coroutine waits on Qt's event loop, or on the manual clock when one is
 * active at the time of the call. The choice is made once per timer, so a running timer does not
 * move to a clock installed later. post is the exception: it goes through Qt's queue either way.
 */
#include "engine/ui_tasks.h"

#include <QMetaObject>
#include <coroutine>

#include "engine/manual_clock.h"

namespace engine {
namespace {

// Resumes the coroutine when the manual clock reaches its time. The wait lives in the coroutine's frame:
// a coroutine destroyed while waiting cancels its timer, so it is never resumed.
class ManualWait {
 public:
  ManualWait(ManualClock& clock, std::chrono::milliseconds time) : clock_(&clock), time_(time) {}
  ManualWait(const ManualWait&) = delete;
  ManualWait& operator=(const ManualWait&) = delete;
  ~ManualWait() {
    // A clock that is no longer the active one may be gone, so it is not touched.
    if (id_ && ManualClock::active() == clock_) clock_->cancel(id_);
  }

  struct Awaiter {
    ManualWait* wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
      auto self = wait;
      self->id_ = self->clock_->schedule(nullptr, self->time_, [self, handle] {
        // Cleared before resuming: the coroutine may run to its end and destroy this wait, whose
        // destructor then has nothing to cancel.
        self->id_ = 0;
        handle.resume();
      });
    }
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() { return Awaiter{this}; }

 private:
  ManualClock* clock_;
  std::chrono::milliseconds time_;
  std::uint64_t id_ = 0;
};

}  // namespace

void post(QObject* context, std::function<void()> fn) {
  QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void singleShot(QObject* context, std::chrono::milliseconds delay, std::function<void()> fn) {
  if (auto clock = ManualClock::active()) {
    clock->schedule(context, delay, std::move(fn));
    return;
  }
  QTimer::singleShot(delay, context, std::move(fn));
}

PeriodicTimer::PeriodicTimer(QObject* context, std::chrono::milliseconds period, std::function<void()> fn) {
  if (auto clock = ManualClock::active()) {
    manualId_ = clock->schedule(context, period, std::move(fn), period);
    return;
  }
  timer_ = new QTimer(context);
  timer_->setInterval(period);
  QObject::connect(timer_, &QTimer::timeout, timer_, std::move(fn));
  timer_->start();
}

PeriodicTimer::~PeriodicTimer() { cancel(); }

void PeriodicTimer::cancel() {
  if (manualId_) {
    if (auto clock = ManualClock::active()) clock->cancel(manualId_);
    manualId_ = 0;
  }
  // Also null when the context, its parent, deleted the timer first.
  if (!timer_) return;
  timer_->stop();
  // Not deleted at once: fn may call cancel from inside the timer's own signal.
  timer_->deleteLater();
  timer_ = nullptr;
}

QCoro::Task<> delay(std::chrono::milliseconds time) {
  if (auto clock = ManualClock::active()) {
    ManualWait wait(*clock, time);
    co_await wait;
    co_return;
  }
  co_await QCoro::sleepFor(time);
}

}  // namespace engine
