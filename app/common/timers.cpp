/*
 * Runs callbacks from timers bound to a context object: one helper posts a first run and then
 * repeats by period, and the one-shot timer runs its function once unless its flag is cleared
 * first.
 */
#include "common/timers.h"

namespace common {

std::shared_ptr<engine::PeriodicTimer> periodic_immediate(QObject* context, std::chrono::milliseconds period,
                                                          std::function<QCoro::Task<>()> callback) {
  engine::post(context, [callback] { engine::spawn(callback()); });
  return std::make_shared<engine::PeriodicTimer>(context, period, [callback] { engine::spawn(callback()); });
}

}  // namespace common

namespace common {

OneShotTimer::OneShotTimer(QObject* context, std::chrono::milliseconds delay, std::function<void()> fn) {
  // The callback holds its own share of the flag, so it can still read it after the timer object
  // is destroyed.
  engine::singleShot(context, delay, [pending = pending_, fn = std::move(fn)] {
    if (!*pending) return;
    *pending = false;
    fn();
  });
}

}  // namespace common
