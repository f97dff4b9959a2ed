/*
 * Races a spawned task against a one-shot timer. Both sides report through finish on a shared
 * Race, and the waiting coroutine then turns the recorded outcome into a return or an exception.
 */
#include "utils/timed_wait.h"

#include <exception>
#include <functional>
#include <memory>

#include "engine/callback_awaiter.h"
#include "engine/ui_tasks.h"

namespace utils {
namespace {

struct Race {
  bool over = false;
  bool timedOut = false;
  std::exception_ptr error;
  std::function<void(bool)> wake;
  std::unique_ptr<engine::PeriodicTimer> deadline;  // ticks once; stopped as soon as the race is over
};

// The first caller wins; a late result or error from a task that timed out is dropped. The outcome
// is stored before wake, because the waiter reads it on resuming.
void finish(Race& race, bool timedOut, std::exception_ptr error) {
  if (race.over) return;
  race.over = true;
  race.timedOut = timedOut;
  race.error = std::move(error);
  race.deadline.reset();
  if (race.wake) race.wake(true);
}

QCoro::Task<> runTask(QCoro::Task<> task, std::shared_ptr<Race> race) {
  std::exception_ptr error;
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  finish(*race, false, error);
}

}  // namespace

QCoro::Task<> withTimeout(QCoro::Task<> task, std::chrono::milliseconds limit, std::string message) {
  auto race = std::make_shared<Race>();
  engine::spawn(runTask(std::move(task), race));
  // A task that ends without suspending has already finished the race, so neither timer nor wait
  // is needed.
  if (!race->over) {
    // The race owns the timer, so a shared pointer here would form a cycle.
    race->deadline = std::make_unique<engine::PeriodicTimer>(nullptr, limit, [weak = std::weak_ptr<Race>(race)] {
      if (std::shared_ptr<Race> running = weak.lock()) finish(*running, true, nullptr);
    });
    auto start = [race](std::function<void(bool)> wake) { race->wake = std::move(wake); };
    co_await engine::CallbackAwaiter<bool>(start);
  }
  if (race->timedOut) throw TimedOut(message);
  if (race->error) std::rethrow_exception(race->error);
}

}  // namespace utils
