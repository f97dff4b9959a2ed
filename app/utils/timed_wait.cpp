#include "utils/timed_wait.h"

#include <exception>
#include <functional>
#include <memory>

#include "engine/callback_awaiter.h"
#include "engine/ui_tasks.h"

namespace utils {

QCoro::Task<> withTimeout(QCoro::Task<> task, std::chrono::milliseconds limit, std::string message) {
  struct Race {
    bool over = false;
    bool timedOut = false;
    std::exception_ptr error;
    std::function<void(bool)> wake;
  };
  auto race = std::make_shared<Race>();
  auto finish = [race](bool timedOut, std::exception_ptr error) {
    if (race->over) return;
    race->over = true;
    race->timedOut = timedOut;
    race->error = std::move(error);
    if (race->wake) race->wake(true);
  };
  engine::spawn([](QCoro::Task<> t, std::function<void(bool, std::exception_ptr)> done) -> QCoro::Task<> {
    std::exception_ptr error;
    try {
      co_await std::move(t);
    } catch (...) {
      error = std::current_exception();
    }
    done(false, error);
  }(std::move(task), finish));
  engine::spawn([](std::chrono::milliseconds wait, std::function<void(bool, std::exception_ptr)> done) -> QCoro::Task<> {
    co_await engine::delay(wait);
    done(true, nullptr);
  }(limit, finish));
  if (!race->over) {
    auto start = [race](std::function<void(bool)> wake) { race->wake = std::move(wake); };
    co_await engine::CallbackAwaiter<bool>(start);
  }
  if (race->timedOut) throw TimedOut(message);
  if (race->error) std::rethrow_exception(race->error);
}

}  // namespace utils
